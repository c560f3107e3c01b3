// Guards the tray icon's behaviour that does not need a tray (offscreen):
// the tool tip limit, the animation's cycle and time limit by an injected
// clock, the default mouse handlers against the owner's menu, and that
// nothing is claimed as added where no tray exists.
#include "ovgui/ovsystray.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <string>
#include <vector>

namespace {

QIcon Solid(Qt::GlobalColor colour) {
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

TEST(OvSysTrayTest, WithoutATrayNothingIsAddedAndEverySetterSaysSo) {
    ASSERT_FALSE(COvSysTray::IsTrayAvailable()) << "offscreen has no tray";
    COvSysTray none;
    EXPECT_EQ(none.SetIconList(Solid(Qt::red)), -1);
    EXPECT_EQ(none.StopAnimation(), -1);
    EXPECT_EQ(none.Animate(500, 10), 0);

    COvSysTray tray;
    EXPECT_EQ(tray.Create("Ampwarden 1.0", Solid(Qt::green), 105), 0);
    EXPECT_FALSE(tray.IsAdded());
    EXPECT_EQ(tray.SetIcon(Solid(Qt::red)), 0);
    EXPECT_EQ(tray.SetToolTip("other"), 0);
    EXPECT_EQ(tray.SetMenu(106), 0);
    EXPECT_EQ(tray.MenuId(), 106u);
    tray.ShowIcon();  // tries again; still no tray
    EXPECT_FALSE(tray.IsAdded());
}

TEST(OvSysTrayTest, ATipOfSixtyFourCharactersOrMoreIsLeftEmpty) {
    const std::string sixtyThree(63, 'x');
    const std::string sixtyFour(64, 'x');
    COvSysTray kept;
    kept.Create(sixtyThree.c_str(), Solid(Qt::green), 105);
    EXPECT_EQ(kept.ToolTip().toStdString(), sixtyThree);
    COvSysTray dropped;
    dropped.Create(sixtyFour.c_str(), Solid(Qt::green), 105);
    EXPECT_TRUE(dropped.ToolTip().isEmpty());
}

TEST(OvSysTrayTest, AnimationCyclesTheListAndStopsAfterItsLimit) {
    long long now = 0;
    COvSysTray tray;
    tray.SetClock([&] { return now; });
    tray.Create("tip", Solid(Qt::green), 105);
    EXPECT_EQ(tray.SetIconList(Solid(Qt::red)), 0);
    EXPECT_EQ(tray.SetIconList(Solid(Qt::yellow)), 1);
    EXPECT_EQ(tray.SetIconList(Solid(Qt::blue)), 2);

    ASSERT_EQ(tray.Animate(500, 10), 1);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        now += 500;
        tray.AnimationTick();
        seen.push_back(tray.AnimationIndex());
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
    now = 10'999;  // 10 whole seconds: not beyond the limit yet
    tray.AnimationTick();
    EXPECT_TRUE(tray.IsAnimating());
    const int last = tray.AnimationIndex();
    now = 11'000;
    tray.AnimationTick();
    EXPECT_FALSE(tray.IsAnimating());
    EXPECT_EQ(tray.AnimationIndex(), last) << "the last icon stays";

    ASSERT_EQ(tray.Animate(500, 0), 1);  // no limit
    now += 3'600'000;
    tray.AnimationTick();
    EXPECT_TRUE(tray.IsAnimating());
    EXPECT_EQ(tray.StopAnimation(), 1);
    EXPECT_EQ(tray.StopAnimation(), 0);
}

struct MenuOwner {
    QMenu menu;
    std::vector<UINT> commands;
    bool enabled = true;

    MenuOwner() {
        menu.addSeparator();  // a leading separator is not the first command
        COvSysTray::AddCommand(menu, 40006, "Start &Monitor...");
        COvSysTray::AddCommand(menu, 40004, "&Quit...");
    }
    void Attach(COvSysTray& tray) {
        tray.SetMenuSource([this](UINT id) { return id == 105 ? &menu : nullptr; });
        tray.SetCommandTarget([this](UINT command) { commands.push_back(command); });
        tray.SetOwnerEnabled([this] { return enabled; });
    }
};

TEST(OvSysTrayTest, DoubleClickSendsTheMenusFirstCommandAndRightUpShowsTheMenu) {
    MenuOwner owner;
    COvSysTray tray;
    tray.Create("tip", Solid(Qt::green), 105);
    owner.Attach(tray);

    tray.OnLButtonDblClk(105, QPoint(10, 10));
    EXPECT_EQ(owner.commands, (std::vector<UINT>{40006}));

    tray.OnRButtonUp(105, QPoint(10, 10));
    ASSERT_EQ(tray.ShownMenu(), &owner.menu);
    EXPECT_TRUE(owner.menu.isVisible());
    owner.menu.actions().at(2)->trigger();
    EXPECT_EQ(owner.commands, (std::vector<UINT>{40006, 40004}));
    owner.menu.hide();

    // Shown again: its commands still reach the owner once each.
    tray.OnRButtonUp(105, QPoint(10, 10));
    owner.menu.actions().at(1)->trigger();
    EXPECT_EQ(owner.commands, (std::vector<UINT>{40006, 40004, 40006}));
    owner.menu.hide();
}

TEST(OvSysTrayTest, ADisabledOwnerOrAnUnknownMenuGetsNothing) {
    MenuOwner owner;
    COvSysTray tray;
    tray.Create("tip", Solid(Qt::green), 105);
    owner.Attach(tray);
    owner.enabled = false;
    tray.OnLButtonDblClk(105, QPoint());
    tray.OnRButtonUp(105, QPoint());
    EXPECT_TRUE(owner.commands.empty());
    EXPECT_EQ(tray.ShownMenu(), nullptr);

    owner.enabled = true;
    tray.SetMenu(107);
    tray.OnLButtonDblClk(tray.MenuId(), QPoint());
    tray.OnRButtonUp(tray.MenuId(), QPoint());
    EXPECT_TRUE(owner.commands.empty());
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
