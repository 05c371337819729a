#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace zelm {

class DictationSession;
class NetworkMonitor;
class ZelmSiriOrb;

// The hint under the stop button: a chevron that keeps sliding right along a capsule and
// fading, as the swipe back to the previous application would.
class SwipeHint : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 1400;
    static constexpr int kTravel = 100;

    explicit SwipeHint(QWidget* parent = nullptr);

    // 0: the chevron 100 px left of the centre and opaque; 1: 100 px right and transparent.
    double progress() const { return m_progress; }
    bool isAnimating() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* m_animation;
    double m_progress = 0;
};

// What the user sees while the companion keyboard's dictation records here: go back to where
// you were typing. The orb follows the voice; the button ends the hand-off.
class DictationHandoffView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOrbSide = 200;
    // Room around the orb's square for its halos, which the layout does not count.
    static constexpr int kOrbHaloRoom = 60;

    DictationHandoffView(DictationSession& session, NetworkMonitor& network, QWidget* parent = nullptr);

    static QString titleText();
    static QString explanationText();
    static QString offlineText();
    static QString footnoteText();
    static QString stopButtonText();

    QSize sizeHint() const override { return QSize(440, 700); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeOrb();
    void applyColors();
    void updateOffline();
    void updateError();

    QPointer<DictationSession> m_session;
    QPointer<NetworkMonitor> m_network;
    QLabel* m_title = nullptr;
    QLabel* m_explanation = nullptr;
    QWidget* m_orbSlot = nullptr;
    ZelmSiriOrb* m_orb = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerSymbol = nullptr;
    QLabel* m_bannerText = nullptr;
    QWidget* m_errorRow = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_footnote = nullptr;
    QPushButton* m_stopButton = nullptr;
    SwipeHint* m_swipeHint = nullptr;
};

} // namespace zelm
