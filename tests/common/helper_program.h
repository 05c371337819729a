#pragma once

// For the helper programs that X11 tests start beside them: the lines they print, and the
// clipboard a user left before them.

#include <QImage>
#include <QMimeData>
#include <QString>

#include <cstdio>
#include <ctime>
#include <optional>

namespace zelm::test {

// CLOCK_MONOTONIC in ns, comparable across the processes of one test.
inline qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// One line to stdout, flushed. Called from other threads too: one fprintf keeps lines whole.
inline void say(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// A text and a 16x12 red image, either or both, as a user may have copied them.
inline QMimeData* userClipboardContent(const std::optional<QString>& text, bool image)
{
    auto* content = new QMimeData;
    if (text)
        content->setText(*text);
    if (image) {
        QImage red(16, 12, QImage::Format_ARGB32);
        red.fill(Qt::red);
        content->setImageData(red);
    }
    return content;
}

} // namespace zelm::test
