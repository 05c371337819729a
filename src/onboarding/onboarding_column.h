#pragma once

#include "onboarding/onboarding_blocks.h"

#include <vector>

namespace zelm {

// Blocks stacked top to bottom, each with its own margins, either filling the column's width or
// taking its preferred width, centred or on the leading side. A hidden block takes no room.
class OnboardingColumn : public OnboardingBlock {
    Q_OBJECT
public:
    enum class Align { fill, centre, leading };

    explicit OnboardingColumn(qreal spacing = 0, QGraphicsItem* parent = nullptr);

    // Takes `block` as a child; returns it.
    template <class Block>
    Block* add(Block* block, QMarginsF margins = {}, Align align = Align::fill)
    {
        adopt(block, margins, align);
        return block;
    }

    qreal heightForWidth(qreal width) const override;
    qreal preferredWidth(qreal offered) const override;
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

protected:
    void layoutChildren() override;

private:
    struct Entry {
        OnboardingBlock* block;
        QMarginsF margins;
        Align align;
    };
    void adopt(OnboardingBlock* block, QMarginsF margins, Align align);
    bool takesPart(const Entry& entry) const;
    qreal widthOf(const Entry& entry, qreal width) const;

    std::vector<Entry> m_entries;
    qreal m_spacing;
};

} // namespace zelm
