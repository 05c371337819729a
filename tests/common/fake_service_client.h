#pragma once

#include "common/fake_service.h"
#include "dictation/service_request.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace zelm::test {

// Tests of one client of the remote service against a fresh fake service.
template <typename Client>
class FakeServiceClientTest : public ::testing::Test {
protected:
    // A token of the form the service hands out.
    inline static const QString kToken =
        QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

    void SetUp() override
    {
        ASSERT_TRUE(m_service.start()) << "the fake service did not start; certificates in "
                                       << FakeService::certificateDirectory().toStdString();
    }

    // A client of the fake service that records the pauses between attempts instead of sleeping.
    Client client(bool recordPauses = true)
    {
        Client client(ServiceEndpoint{m_service.baseUrl(), kToken, ServiceEndpoint::trusting(FakeService::caCertificates())});
        if (recordPauses)
            recordPausesOf(client);
        return client;
    }

    void recordPausesOf(Client& client)
    {
        client.transport().setPauseFunction([pauses = m_pauses](std::chrono::milliseconds pause) -> QCoro::Task<void> {
            pauses->push_back(pause);
            co_return;
        });
    }

    const std::vector<std::chrono::milliseconds>& pauses() const { return *m_pauses; }

    FakeService m_service;
    std::shared_ptr<std::vector<std::chrono::milliseconds>> m_pauses =
        std::make_shared<std::vector<std::chrono::milliseconds>>();
};

} // namespace zelm::test
