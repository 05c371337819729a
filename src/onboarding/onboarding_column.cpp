/*
 * Measures and places a stack of child blocks. heightForWidth() and layoutChildren() walk the
 * entries with the same visibility test, width rule and spacing, so a change to one must be made
 * in the other or the reported height stops matching the placed blocks.
 */
#include "onboarding/onboarding_column.h"

namespace zelm {

OnboardingColumn::OnboardingColumn(qreal spacing, QGraphicsItem* parent)
    : OnboardingBlock(parent)
    , m_spacing(spacing)
{
}

void OnboardingColumn::adopt(OnboardingBlock* block, QMarginsF margins, Align align)
{
    block->setParentItem(this);
    m_entries.push_back({block, margins, align});
}

qreal OnboardingColumn::widthOf(const Entry& entry, qreal width) const
{
    const qreal inner = std::max<qreal>(0, width - entry.margins.left() - entry.margins.right());
    return entry.align == Align::fill ? inner : entry.block->preferredWidth(inner);
}

bool OnboardingColumn::takesPart(const Entry& entry) const
{
    // Visibility is asked relative to this column, so a column that is itself hidden still
    // measures its blocks.
    return entry.block->isVisibleTo(this);
}

qreal OnboardingColumn::heightForWidth(qreal width) const
{
    qreal h = 0;
    bool first = true;
    for (const Entry& e : m_entries) {
        if (!takesPart(e))
            continue;
        h += (first ? 0 : m_spacing) + e.margins.top() + e.block->heightForWidth(widthOf(e, width)) + e.margins.bottom();
        first = false;
    }
    return h;
}

qreal OnboardingColumn::preferredWidth(qreal offered) const
{
    qreal widest = 0;
    for (const Entry& e : m_entries)
        if (takesPart(e))
            widest = std::max(widest, e.block->preferredWidth(offered) + e.margins.left() + e.margins.right());
    // Blocks are asked with the full offer and margins come on top: 200 offered, 200 taken and 40
    // of margins make 240, cut back to 200.
    return std::min(offered, widest);
}

void OnboardingColumn::layoutChildren()
{
    const qreal width = size().width();
    qreal y = 0;
    bool first = true;
    for (const Entry& e : m_entries) {
        if (!takesPart(e))
            continue;
        y += (first ? 0 : m_spacing) + e.margins.top();
        first = false;
        const qreal w = widthOf(e, width);
        const qreal inner = width - e.margins.left() - e.margins.right();
        // With width 300, margins of 28 and a centred block 100 wide, inner is 244 and x is 28 +
        // 72 = 100.
        const qreal x = e.margins.left() + (e.align == Align::centre ? (inner - w) / 2 : 0);
        const qreal h = e.block->layout(w);
        e.block->setPos(x, y);
        y += h + e.margins.bottom();
    }
}

} // namespace zelm
