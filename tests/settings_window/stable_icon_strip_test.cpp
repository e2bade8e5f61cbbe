#include "settings_window/stable_icon_strip.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

// A child whose preferred size a test sets directly.
class Block final : public QWidget {
public:
    Block(int width, int height)
        : preferred(width, height)
    {
    }
    QSize sizeHint() const override { return preferred; }
    QSize preferred;
};

TEST(stable_icon_strip, children_keep_the_width_they_had_when_inserted)
{
    StableIconStrip strip;
    strip.setEdgeInsets(QMargins(5, 2, 7, 2));
    auto* a = new Block(40, 20);
    auto* b = new Block(30, 60);
    auto* c = new Block(10, 10);
    strip.insertArrangedSubview(a, 0);
    strip.insertArrangedSubview(c, 5);  // past the end: appended
    strip.insertArrangedSubview(b, 1);  // before c
    ASSERT_EQ(strip.arrangedSubviews().size(), 3u);
    EXPECT_EQ(strip.arrangedSubviews()[1].data(), b);
    EXPECT_EQ(strip.sizeHint().width(), 5 + 40 + 8 + 30 + 8 + 10 + 7);

    a->preferred = {100, 20};  // content changed: the row does not move
    EXPECT_EQ(strip.sizeHint().width(), 5 + 40 + 8 + 30 + 8 + 10 + 7);
    strip.remeasure(a);
    EXPECT_EQ(strip.recordedWidth(a), 100);

    b->hide();  // hidden children take no room, nor a gap
    strip.resize(300, 40);
    strip.layoutChildren();
    EXPECT_EQ(strip.sizeHint().width(), 5 + 100 + 8 + 10 + 7);
    EXPECT_EQ(a->geometry(), QRect(5, 10, 100, 20)) << "vertically centred";
    EXPECT_EQ(c->geometry(), QRect(5 + 100 + 8, 15, 10, 10));

    // Taller than the strip: clipped to the inset height.
    b->show();
    strip.layoutChildren();
    EXPECT_EQ(b->geometry().height(), 36);
}

TEST(stable_icon_strip, an_empty_strip_is_only_its_insets)
{
    StableIconStrip strip;
    EXPECT_EQ(strip.sizeHint().width(), 0);
    strip.setEdgeInsets(QMargins(3, 0, 4, 0));
    EXPECT_EQ(strip.sizeHint().width(), 7);
}

}  // namespace
}  // namespace lilanbao
