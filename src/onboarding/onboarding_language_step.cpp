/*
 * Shows languages as tappable rows in a scrolling list, marks the chosen one and stores it as the
 * primary dictation language. A tap goes from the row through the list's callback to select, which
 * writes to the settings; their change signal then recomputes the suggestions and, while the short
 * list is shown, reorders the rows. Updating the list takes two stages: setLanguages decides which
 * rows exist and starts their fades, and the next layoutChildren moves them to their places. For
 * that reason updateList tells the scroll area about the change after handing over the languages.
 * The toggle button swaps the suggestions for all supported languages through the same path.
 */
#include "onboarding/onboarding_language_step.h"

#include "desktop/selection_mark.h"
#include "desktop/theme.h"
#include "onboarding/onboarding_palette.h"
#include "onboarding/onboarding_scene.h"
#include "onboarding/onboarding_scroll_area.h"
#include "settings/app_settings.h"
#include "settings/speech_language_catalog.h"
#include "ui/animator.h"
#include "ui/fonts.h"
#include "ui/symbols.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

namespace zelm {

namespace {

constexpr qreal kRowPaddingH = 16;
constexpr qreal kRowPaddingV = 14;
constexpr qreal kLanguageRowSpacing = 12;
constexpr qreal kListSpacing = 10;
constexpr qreal kListInsetH = 28;
constexpr qreal kListInsetTop = 24;
constexpr qreal kListInsetBottom = 12;
constexpr qreal kBorderWidth = 1.5;
constexpr qreal kShadowRadius = 16;
constexpr QPointF kShadowOffset(0, 8);

// A tap's choice turns on this spring; the list switches between its two forms on the other.
constexpr Spring kLanguageSelectSpring{0.35, 0.8};
constexpr Spring kShowAllSpring{0.45, 0.85};

QFont flagFont()
{
    return Fonts::emoji(20);
}
QFont nameFont()
{
    return Fonts::text(15, QFont::Medium);
}
QFont markFont()
{
    return Fonts::symbol(20);
}
QFont toggleFont()
{
    return Fonts::text(13, QFont::Medium);
}

QString toggleText(bool showAll)
{
    return showAll ? QCoreApplication::translate("Onboarding", "Show fewer languages")
                   : QCoreApplication::translate("Onboarding", "Show all languages");
}

// "Show all languages" with a chevron: a quiet text button in the secondary ink.
class ShowAllButton : public OnboardingButton {
public:
    static constexpr qreal kPaddingV = 10;
    static constexpr qreal kSpacing = 6;

    explicit ShowAllButton(QGraphicsItem* parent = nullptr)
        : OnboardingButton(parent)
    {
        setObjectName(QStringLiteral("showAllButton"));
    }

    // Changes only the text and chevron; the step holds the state that decides what is listed. A
    // repaint is enough, since preferredWidth already allows for both texts.
    void setShowAll(bool showAll)
    {
        m_showAll = showAll;
        update();
    }
    QString text() const { return toggleText(m_showAll); }

    qreal heightForWidth(qreal) const override { return std::ceil(QFontMetricsF(toggleFont()).height() + 2 * kPaddingV); }
    qreal preferredWidth(qreal offered) const override
    {
        // Wide enough for either text, so the button does not jump when it flips.
        const QFontMetricsF metrics(toggleFont());
        const qreal text = std::max(metrics.horizontalAdvance(toggleText(true)), metrics.horizontalAdvance(toggleText(false)));
        // The offered width is the upper limit. Otherwise the text is rounded up to a whole number
        // and given 2 to spare.
        return std::min(offered, std::ceil(text + kSpacing + chevronWidth()) + 2);
    }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const bool dark = isDark();
        QColor color = OnboardingPalette::inkSecondary().resolved(dark);
        if (isHovered() && !isPressed())
            color = OnboardingPalette::ink().resolved(dark);
        // Multiplied into the painter's opacity rather than replacing it, so a fade applied to the
        // item still counts.
        painter->setOpacity(painter->opacity() * (isPressed() ? 0.5 : 1.0));
        painter->setRenderHint(QPainter::TextAntialiasing);
        const QFontMetricsF metrics(toggleFont());
        const QString label = text();
        // Label, gap and chevron are centred as one group, measured with the text shown now. The
        // button is sized for the longer text, so the shorter one gets equal space on both sides.
        const qreal width = metrics.horizontalAdvance(label) + kSpacing + chevronWidth();
        const qreal left = (size().width() - width) / 2;
        painter->setPen(color);
        painter->setFont(toggleFont());
        painter->drawText(QRectF(left, 0, width, size().height()), Qt::AlignLeft | Qt::AlignVCenter, label);
        painter->setFont(Fonts::symbol(14)); // the symbol font has no bold: one size up reads as semibold 10
        painter->drawText(QRectF(left + width - chevronWidth(), 0, chevronWidth(), size().height()), Qt::AlignCenter,
                          Symbols::text(m_showAll ? u"chevron.up" : u"chevron.down"));
    }

protected:
    void pressedChanged() override { update(); }

private:
    static qreal chevronWidth() { return 14; }
    bool m_showAll = false;
};

} // namespace

// The rows of the step and the show-all button below them. A row keeps its identity while its
// language stays listed, so a new order or the switch to the full list moves rows to their new
// places; rows that come fade in, rows that go fade out.
class OnboardingLanguageList : public OnboardingBlock {
public:
    // The toggle is created before the value whose callback moves it.
    OnboardingLanguageList(Animator& animator, QGraphicsItem* parent = nullptr)
        : OnboardingBlock(parent)
        , m_animator(&animator)
        , m_toggle(new ShowAllButton(this))
        , m_toggleY(std::make_unique<AnimatedValue>(animator, 0, [this](double y) { m_toggle->setY(y); }))
    {
    }

    ShowAllButton* toggle() const { return m_toggle; }
    // Finds listed rows only; a row that is fading out has left m_rows and gives null here.
    OnboardingLanguageRow* row(const QString& id) const
    {
        const auto it = m_rows.find(id);
        return it == m_rows.end() ? nullptr : it->row;
    }
    QList<SpeechLanguage> languages() const { return m_order; }
    void setOnTap(std::function<void(const SpeechLanguage&)> onTap) { m_onTap = std::move(onTap); }

    // Lists `languages` (duplicates once) with `selected` marked.
    void setLanguages(const QList<SpeechLanguage>& languages, const SpeechLanguage& selected, bool animated, Spring spring)
    {
        // Sorts old rows from new by moving entries: whatever the new list needs goes from m_rows
        // to `kept`, and what remains in m_rows afterwards is retired. Going from de, en to en, fr
        // keeps the row of en, makes one for fr and fades out de.
        QList<SpeechLanguage> order;
        QHash<QString, Entry> kept;
        for (const SpeechLanguage& language : languages) {
            // The first mention decides the place. Without this check a repeat would create a
            // second row for the same key.
            if (kept.contains(language.rawValue))
                continue;
            Entry entry;
            if (m_rows.contains(language.rawValue)) {
                // The emptied entry is removed straight away, or the loop below would retire a row
                // that is still in use.
                entry = std::move(m_rows[language.rawValue]);
                m_rows.remove(language.rawValue);
            } else {
                // This also happens for a language whose former row is still fading out: that one
                // is in m_leaving and is not brought back.
                entry = makeEntry(language, animated);
            }
            entry.row->setSelected(language.rawValue == selected.rawValue, animated);
            if (animated)
                entry.opacity->springTo(1, spring);
            else
                entry.opacity->set(1);
            kept.insert(language.rawValue, std::move(entry));
            order.append(language);
        }
        for (auto it = m_rows.begin(); it != m_rows.end(); ++it)
            retire(std::move(it.value()), animated, spring);
        m_rows = std::move(kept);
        m_order = order;
        // No row has moved yet. These two are kept for layoutChildren, which works out the new
        // positions and needs to know whether and how to animate towards them.
        m_animate = animated;
        m_spring = spring;
    }

    // Order and positions stay the same. The rows turn their marks on a spring of their own; the
    // one passed in is used only for moves in later layouts.
    void setSelected(const SpeechLanguage& selected, Spring spring)
    {
        for (auto it = m_rows.begin(); it != m_rows.end(); ++it)
            it->row->setSelected(it.key() == selected.rawValue, true);
        m_spring = spring;
    }

    // Counts the listed rows and the toggle, not rows fading out, so the height changes at once.
    // Three rows of 52 and a toggle of 36 give 24 + 3 * 62 + 36 + 12 = 258.
    qreal heightForWidth(qreal width) const override
    {
        const qreal inner = std::max<qreal>(0, width - 2 * kListInsetH);
        qreal h = kListInsetTop;
        for (const SpeechLanguage& language : m_order)
            h += m_rows.value(language.rawValue).row->heightForWidth(inner) + kListSpacing;
        return h + m_toggle->heightForWidth(inner) + kListInsetBottom;
    }

    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

protected:
    void layoutChildren() override
    {
        const qreal inner = std::max<qreal>(0, size().width() - 2 * kListInsetH);
        // y adds up the final places, not where the rows are in their motion, so the layout is
        // right even while rows still move. Only y is animated; x and width apply immediately.
        qreal y = kListInsetTop;
        for (const SpeechLanguage& language : m_order) {
            Entry& entry = m_rows[language.rawValue];
            const qreal h = entry.row->layout(inner);
            entry.row->setX(kListInsetH);
            moveTo(*entry.y, y);
            y += h + kListSpacing;
        }
        const qreal toggleWidth = m_toggle->preferredWidth(inner);
        m_toggle->layout(toggleWidth);
        m_toggle->setX(kListInsetH + (inner - toggleWidth) / 2);
        // y now lies below the last row, and the toggle travels there with the same spring as the
        // rows.
        moveTo(*m_toggleY, y);
        // Leaving rows follow a change of width but keep the y they had, and take no space in the
        // list.
        for (Entry& gone : m_leaving)
            gone.row->layout(inner);
    }

private:
    // The row belongs to the list as its child item; the entry only points to it. The values are
    // shared pointers so that an entry can be copied, which m_rows.value() in heightForWidth does.
    struct Entry {
        OnboardingLanguageRow* row = nullptr;
        std::shared_ptr<AnimatedValue> y;
        std::shared_ptr<AnimatedValue> opacity;
    };

    Entry makeEntry(const SpeechLanguage& language, bool animated)
    {
        Entry entry;
        auto* row = new OnboardingLanguageRow(language, *m_animator, this);
        entry.row = row;
        // -1 means never placed. Real positions start at 24, so moveTo can tell the two apart and
        // put a new row directly in its place instead of sliding it down from the top.
        entry.y = std::make_shared<AnimatedValue>(*m_animator, -1, [row](double y) { row->setY(y); });
        entry.opacity = std::make_shared<AnimatedValue>(*m_animator, animated ? 0 : 1,
                                                        [row](double o) { row->setOpacity(std::clamp(o, 0.0, 1.0)); });
        // Matches the row to the starting value of its animation, so that a row due to fade in is
        // not visible beforehand.
        row->setOpacity(animated ? 0 : 1);
        // The language is captured by copy, so the handler does not depend on the list it came
        // from.
        connect(row, &OnboardingButton::clicked, this, [this, language] {
            if (m_onTap)
                m_onTap(language);
        });
        return entry;
    }

    // m_animate keeps its value until the next setLanguages, so later layouts move rows the same
    // way. A value already heading for y is left alone, as another springTo would start its motion
    // again with each layout.
    void moveTo(AnimatedValue& value, qreal y)
    {
        // A row that was never placed starts where it belongs.
        if (!m_animate || value.value() < 0)
            value.set(y);
        else if (value.target() != y)
            value.springTo(y, m_spring);
    }

    void retire(Entry entry, bool animated, Spring spring)
    {
        // A row that is fading out must not be able to choose its language.
        entry.row->setEnabled(false);
        if (!animated) {
            // Deleting at once would not do from within the row's own click. The paths that follow
            // a tap pass `animated` as true and so take the delayed route below.
            delete entry.row;
            return;
        }
        // Gone once faded, after the fade has returned: its values drive the row until then.
        auto* row = entry.row;
        entry.opacity->setOnFinished([this, row] {
            // The list is the context of the queued call, so Qt drops the call if the list is
            // destroyed first.
            QMetaObject::invokeMethod(
                this,
                [this, row] {
                    // The entry goes before the row does: its values' callbacks hold a bare
                    // pointer to the row and must not outlive it.
                    m_leaving.erase(std::remove_if(m_leaving.begin(), m_leaving.end(),
                                                   [row](const Entry& e) { return e.row == row; }),
                                    m_leaving.end());
                    delete row;
                },
                Qt::QueuedConnection);
        });
        entry.opacity->springTo(0, spring);
        m_leaving.push_back(std::move(entry));
    }

    std::function<void(const SpeechLanguage&)> m_onTap;
    Animator* m_animator;
    ShowAllButton* m_toggle;
    std::unique_ptr<AnimatedValue> m_toggleY;
    QHash<QString, Entry> m_rows;
    // The order of the rows, which the hash does not keep. It has to name exactly the keys of
    // m_rows: layoutChildren looks rows up with operator[], which would insert an entry with a
    // null row for a missing key.
    QList<SpeechLanguage> m_order;
    // Rows fading out. They stay here so that their opacity values live until the fade ends.
    std::vector<Entry> m_leaving;
    // False at first, so the first layout places rows and toggle without motion.
    bool m_animate = false;
    Spring m_spring = kLanguageSelectSpring;
};

// ---- OnboardingLanguageRow ----

OnboardingLanguageRow::OnboardingLanguageRow(const SpeechLanguage& language, Animator& animator, QGraphicsItem* parent)
    : OnboardingButton(parent)
    , m_language(language)
    , m_flag(language.flag())
    , m_name(language.displayName())
    , m_selection(std::make_unique<AnimatedValue>(animator, 0, [this](double) { update(); }))
{
    setObjectName(QStringLiteral("row:") + language.rawValue);
    // The painted row is kept as pixels, so sliding it does not paint it again. Anything that
    // changes its look therefore has to call update(), as the selection value's callback does.
    setCacheMode(DeviceCoordinateCache);
}

OnboardingLanguageRow::~OnboardingLanguageRow() = default;

// Clamped because the spring can run past its ends, while the border's alpha and the mark need 0
// to 1.
qreal OnboardingLanguageRow::selection() const
{
    return std::clamp(m_selection->value(), 0.0, 1.0);
}

void OnboardingLanguageRow::setSelected(bool selected, bool animated)
{
    // Setting the same state again returns here, so an animation towards it goes on undisturbed.
    if (selected == m_selected && m_selection->target() == (selected ? 1 : 0))
        return;
    m_selected = selected;
    if (animated)
        m_selection->springTo(selected ? 1 : 0, kLanguageSelectSpring);
    else
        m_selection->set(selected ? 1 : 0);
    update();
}

// The width does not matter because a long name is cut short, not wrapped. The tallest of the
// three fonts decides: 23.4 gives 23.4 + 28 = 51.4, rounded up to 52.
qreal OnboardingLanguageRow::heightForWidth(qreal) const
{
    const qreal content = std::max({QFontMetricsF(flagFont()).height(), QFontMetricsF(nameFont()).height(),
                                    QFontMetricsF(markFont()).height()});
    return std::ceil(content + 2 * kRowPaddingV);
}

// Follows the rounded corners, so a click in the empty corner outside the card does not hit the
// row.
QPainterPath OnboardingLanguageRow::shape() const
{
    QPainterPath card;
    card.addRoundedRect(QRectF(QPointF(0, 0), size()), kCornerRadius, kCornerRadius);
    return card;
}

// The card's shadow is painted outside size(), further below than above because of its downward
// offset of 8.
QMarginsF OnboardingLanguageRow::overhang() const
{
    return roundedShadowMargins(kShadowRadius, kShadowOffset);
}

void OnboardingLanguageRow::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const bool dark = isDark();
    const QRectF card(QPointF(0, 0), size());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    if (isPressed())
        painter->setOpacity(painter->opacity() * 0.8);
    paintOnboardingGlassCard(*painter, card, kCornerRadius, dark);
    const qreal s = selection();
    const QColor accent = Theme::accent().resolved(dark);
    if (s > 0) {
        QColor border = accent;
        // The border fades in with the mark: halfway through the selection its alpha is 0.35, at
        // the end 0.7.
        border.setAlphaF(float(0.7 * s));
        painter->setPen(QPen(border, kBorderWidth));
        painter->setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so half its width, 0.75, is taken off each side to keep
        // it inside the card. The radius shrinks by as much, which keeps the corners parallel to
        // the card's.
        const qreal inset = kBorderWidth / 2;
        painter->drawRoundedRect(card.adjusted(inset, inset, -inset, -inset), kCornerRadius - inset,
                                 kCornerRadius - inset);
    }

    const QRectF content = card.adjusted(kRowPaddingH, kRowPaddingV, -kRowPaddingH, -kRowPaddingV);
    const QFontMetricsF flagMetrics(flagFont());
    const qreal flagWidth = flagMetrics.horizontalAdvance(m_flag);
    painter->setFont(flagFont());
    painter->setPen(OnboardingPalette::ink().resolved(dark));
    painter->drawText(QRectF(content.left(), content.top(), flagWidth, content.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      m_flag);

    // The mark is fixed to the right edge, the flag to the left, and the name gets what remains.
    // In a card 564 wide with a flag of 26 and a mark of 24, the mark starts at 524 and the name
    // at 54, leaving 524 - 12 - 54 = 458 before it is elided.
    const qreal markSide = QFontMetricsF(markFont()).height();
    const QRectF mark(content.right() - markSide, content.center().y() - markSide / 2, markSide, markSide);
    const qreal nameLeft = content.left() + flagWidth + kLanguageRowSpacing;
    const qreal nameRoom = std::max<qreal>(0, mark.left() - kLanguageRowSpacing - nameLeft);
    painter->setFont(nameFont());
    painter->setPen(OnboardingPalette::ink().resolved(dark));
    painter->drawText(QRectF(nameLeft, content.top(), nameRoom, content.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetricsF(nameFont()).elidedText(m_name, Qt::ElideRight, nameRoom));

    paintSelectionMark(*painter, mark, markFont(), s, accent, OnboardingPalette::ink().withOpacity(0.2).resolved(dark));
}

// ---- OnboardingLanguageStep ----

OnboardingLanguageStep::Sources OnboardingLanguageStep::Sources::system()
{
    // The lists come from the system here, but the constructor takes them as a value, so a caller
    // can supply others.
    return {supportedSpeechLocales(), QLocale::system().uiLanguages()};
}

// The first stored dictation language starts out marked, or the fallback if none is stored. The
// list is made without a parent because the scroll area receives it, so it has to exist before the
// scroll area does.
OnboardingLanguageStep::OnboardingLanguageStep(OnboardingScene& scene, AppSettings& settings, Action onContinue,
                                               Sources sources, QGraphicsItem* parent)
    : OnboardingStepScreen(OnboardingStep::language, scene, parent)
    , m_settings(settings)
    , m_sources(std::move(sources))
    , m_selected(settings.dictationLanguages().isEmpty() ? SpeechLanguage::fallback()
                                                         : settings.dictationLanguages().first())
    , m_header(new OnboardingHeader(QCoreApplication::translate("Onboarding", "Confirm your language"),
                                    QCoreApplication::translate("Onboarding",
                                                                "We picked this from your device.\nYou can change it "
                                                                "anytime in Settings."),
                                    scene.animator(), this))
    , m_list(new OnboardingLanguageList(scene.animator()))
    , m_scroll(new OnboardingScrollArea(m_list, kListInsetH, this))
    , m_button(new OnboardingPrimaryButton(QCoreApplication::translate("Onboarding", "Continue"), scene.animator(),
                                           this))
{
    Animator& a = scene.animator();
    m_scroll->setObjectName(QStringLiteral("languageScroll"));
    m_list->setObjectName(QStringLiteral("languageList"));
    m_list->setOnTap([this](const SpeechLanguage& language) { select(language); });
    connect(m_list->toggle(), &OnboardingButton::clicked, this, &OnboardingLanguageStep::toggleShowAll);
    riseIn(m_scroll, a, 0.22);

    m_button->setObjectName(QStringLiteral("continueButton"));
    runOnClick(m_button, std::move(onContinue));
    riseIn(m_button, a, 0.4);

    // The suggestions start from the primary language, so they follow it.
    m_suggested = suggestedSpeechLanguages(m_settings.dictationLanguages(), m_sources.preferredLanguages,
                                           m_sources.supportedLocales);
    // With all languages shown, the order is by English name and does not depend on the settings.
    // The suggestions are still refreshed, ready for when the user switches back.
    connect(&m_settings, &AppSettings::dictationLanguagesChanged, this, [this] {
        m_suggested = suggestedSpeechLanguages(m_settings.dictationLanguages(), m_sources.preferredLanguages,
                                               m_sources.supportedLocales);
        if (!m_showAll)
            updateList(true, kLanguageSelectSpring);
    });
    // Only creates the rows: the step has no size yet, and its first layout puts them in place.
    updateList(false, kLanguageSelectSpring);
}

OnboardingLanguageStep::~OnboardingLanguageStep() = default;

QList<SpeechLanguage> OnboardingLanguageStep::shownLanguages() const
{
    return m_list->languages();
}

OnboardingLanguageRow* OnboardingLanguageStep::row(const SpeechLanguage& language) const
{
    return m_list->row(language.rawValue);
}

OnboardingButton* OnboardingLanguageStep::showAllButton() const
{
    return m_list->toggle();
}

void OnboardingLanguageStep::select(const SpeechLanguage& language)
{
    // Set before the settings are written, because their change signal can lead straight to
    // updateList, which marks whatever m_selected holds.
    m_selected = language;
    m_list->setSelected(language, kLanguageSelectSpring);
    // Every tap stores, also on the language already chosen.
    m_settings.setPrimaryDictationLanguage(language);
}

void OnboardingLanguageStep::toggleShowAll()
{
    // Flipped first, as updateList picks the languages by this flag.
    m_showAll = !m_showAll;
    m_list->toggle()->setShowAll(m_showAll);
    updateList(true, kShowAllSpring);
}

void OnboardingLanguageStep::updateList(bool animated, Spring spring)
{
    const QList<SpeechLanguage> languages =
        m_showAll ? speechLanguagesByEnglishName(m_sources.supportedLocales) : m_suggested;
    m_list->setLanguages(languages, m_selected, animated, spring);
    // Without a width there is nothing to lay out yet; the first layoutChildren takes care of it.
    // Later on this call is what gets the new rows placed.
    if (size().width() > 0)
        m_scroll->contentChanged();
}

// Header and button take their heights first and the list gets the space between. At height 700
// with a header of 90 and a button of 48, the button sits at 628, the list starts at 108 and is
// 520 high.
void OnboardingLanguageStep::layoutChildren()
{
    const qreal width = size().width();
    const qreal headerTop = 18;
    const qreal headerHeight = m_header->layout(std::max<qreal>(0, width - 2 * kListInsetH));
    m_header->setPos(kListInsetH, headerTop);
    const qreal buttonHeight = m_button->layout(std::max<qreal>(0, width - 2 * kListInsetH));
    const qreal buttonTop = size().height() - 24 - buttonHeight;
    m_button->setPos(kListInsetH, buttonTop);
    const qreal scrollTop = headerTop + headerHeight;
    // The height is passed separately, ahead of layout, which takes only a width. That width is
    // the full one, since the list applies its own side inset.
    m_scroll->setAreaHeight(std::max<qreal>(0, buttonTop - scrollTop));
    m_scroll->layout(width);
    m_scroll->setPos(0, scrollTop);
}

} // namespace zelm
