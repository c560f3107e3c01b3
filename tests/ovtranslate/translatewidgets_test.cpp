// Guards window and menu translation on real Qt widgets (offscreen): which
// widgets are translated, which are left alone, and that combo boxes keep
// their item data, selection and typed text, and menus their actions; and
// the access keys a window gets: one per control, unique on its page, the
// window's own ones kept on every page, written ones kept, field labels
// given their field.
#include "ovtranslate/translatewidgets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cstdlib>
#include <string>

#include "ovtranslate/ovtranslator.h"

namespace {

class TranslateWidgetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        COvTranslator::Instance().Clear();
        std::string file =
            "|Hide| |Ausblenden| |Close| |Schlie\xC3\x9F"
            "en| |Battery| |Batterie| "
            "|Mains| |Netz| |UPS warning| |USV-Warnung| |Events| |Ereignisse| "
            "|&Quit...| |&Beenden...| |&Help| |&Hilfe| |Sub| |Unter| |Item| |Eintrag|";
        COvTranslator::Instance().LoadBuffer(file.data(), file.size());
    }
    void TearDown() override { COvTranslator::Instance().Clear(); }
};

TEST_F(TranslateWidgetsTest, TitlesLabelsButtonsAndGroupsAreTranslatedEditsAndTabsAreNot) {
    QDialog dialog;
    dialog.setWindowTitle("UPS warning");
    auto* layout = new QVBoxLayout(&dialog);
    auto* group = new QGroupBox("Events");
    auto* groupLayout = new QVBoxLayout(group);
    auto* label = new QLabel("Battery");
    auto* button = new QPushButton("Hide");
    auto* check = new QCheckBox("Mains");
    auto* unknown = new QLabel("Not in the table");
    groupLayout->addWidget(label);
    groupLayout->addWidget(button);
    groupLayout->addWidget(check);
    groupLayout->addWidget(unknown);
    layout->addWidget(group);
    auto* line = new QLineEdit("Hide");
    auto* text = new QTextEdit("Hide");
    auto* plain = new QPlainTextEdit("Hide");
    auto* tabs = new QTabWidget;
    tabs->addTab(new QLabel("Close"), "Battery");
    layout->addWidget(line);
    layout->addWidget(text);
    layout->addWidget(plain);
    layout->addWidget(tabs);

    EXPECT_EQ(TranslateWindow(&dialog), 1);
    EXPECT_EQ(dialog.windowTitle(), "USV-Warnung");
    EXPECT_EQ(group->title(), "Ereignisse");
    EXPECT_EQ(label->text(), "Batterie");
    // Translated, then given an access key.
    EXPECT_EQ(button->text(), "&Ausblenden");
    EXPECT_EQ(check->text(), "&Netz");
    EXPECT_EQ(unknown->text(), "Not in the table");
    EXPECT_EQ(line->text(), "Hide");
    EXPECT_EQ(text->toPlainText(), "Hide");
    EXPECT_EQ(plain->toPlainText(), "Hide");
    EXPECT_EQ(tabs->tabText(0), "Battery");
    // A page inside the tab widget is an ordinary descendant.
    EXPECT_EQ(static_cast<QLabel*>(tabs->widget(0))->text(), QString::fromUtf8("Schlie\xC3\x9F"
                                                                               "en"));
    EXPECT_EQ(TranslateWindow(nullptr), 0);
}

TEST_F(TranslateWidgetsTest, ComboBoxesKeepItemDataSelectionAndTypedText) {
    QWidget window;
    auto* combo = new QComboBox(&window);
    combo->addItem("Battery", 7);
    combo->addItem("", 8);
    combo->addItem("Not in the table", QVariant());
    combo->addItem("Mains", -1);
    combo->setCurrentIndex(3);
    auto* editable = new QComboBox(&window);
    editable->setEditable(true);
    editable->addItem("Hide", 1);
    editable->setEditText("typed by the user");

    TranslateWindow(&window);
    ASSERT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->itemText(0), "Batterie");
    EXPECT_EQ(combo->itemData(0).toInt(), 7);
    EXPECT_EQ(combo->itemText(1), "");
    EXPECT_EQ(combo->itemData(1).toInt(), 8);
    EXPECT_EQ(combo->itemText(2), "Not in the table");
    EXPECT_EQ(combo->itemText(3), "Netz");
    EXPECT_EQ(combo->itemData(3).toInt(), -1);
    EXPECT_EQ(combo->currentIndex(), 3);
    EXPECT_EQ(editable->itemText(0), "Ausblenden");
    EXPECT_EQ(editable->currentText(), "typed by the user");
}

TEST_F(TranslateWidgetsTest, MenusAreTranslatedSubMenusFirstKeepingTheirActions) {
    QMenu menu;
    QAction* quit = menu.addAction("&Quit...");
    quit->setData(1234);
    menu.addSeparator();
    QMenu* sub = menu.addMenu("Sub");
    QAction* item = sub->addAction("Item");
    QAction* unknown = menu.addAction("Not in the table");

    EXPECT_EQ(TranslateMenu(&menu), 1);
    EXPECT_EQ(quit->text(), "&Beenden...");
    EXPECT_EQ(quit->data().toInt(), 1234);
    EXPECT_EQ(sub->menuAction()->text(), "Unter");
    EXPECT_EQ(item->text(), "Eintrag");
    EXPECT_EQ(unknown->text(), "Not in the table");
    EXPECT_EQ(menu.actions().size(), 4);
    EXPECT_TRUE(menu.actions()[1]->isSeparator());

    QMenuBar bar;
    QMenu* help = bar.addMenu("&Help");
    QAction* close = help->addAction("Close");
    EXPECT_EQ(TranslateMenu(&bar), 1);
    EXPECT_EQ(help->title(), "&Hilfe");
    EXPECT_EQ(close->text(), QString::fromUtf8("Schlie\xC3\x9F"
                                               "en"));
    EXPECT_EQ(TranslateMenu(static_cast<QMenu*>(nullptr)), 0);
}

}  // namespace

int main(int argc, char** argv) {
    // Also for test discovery, which runs without the tests' environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

namespace {

QChar KeyOf(const QString& text) {
    const qsizetype at = text.indexOf('&');
    return at >= 0 && at + 1 < text.size() ? text[at + 1].toLower() : QChar();
}

TEST_F(TranslateWidgetsTest, AccessKeysAreUniqueOnEachPageAndKeepTheWrittenOnes) {
    COvTranslator::Instance().Clear();
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* tabs = new QTabWidget;
    layout->addWidget(tabs);
    auto* ok = new QPushButton("OK");
    auto* cancel = new QPushButton("&Cancel");
    layout->addWidget(ok);
    layout->addWidget(cancel);
    QList<QAbstractButton*> pageButtons[2];
    QLabel* fieldLabel = nullptr;
    QSpinBox* field = nullptr;
    for (int p = 0; p < 2; ++p) {
        auto* page = new QWidget;
        auto* form = new QFormLayout(page);
        for (const char* text : {"Add", "Apply", "Automatic", "Open", "Cancel test"}) {
            pageButtons[p] << new QCheckBox(text);
            form->addRow(pageButtons[p].back());
        }
        if (p == 0) {
            field = new QSpinBox;
            form->addRow("Play times:", field);
            fieldLabel = qobject_cast<QLabel*>(form->labelForField(field));
        }
        tabs->addTab(page, p == 0 ? "First" : "Second");
    }
    auto* value = new QLabel("230 V");  // a value, beside no field
    layout->addWidget(value);

    TranslateWindow(&dialog);

    EXPECT_EQ(cancel->text(), "&Cancel") << "written keys stay";
    EXPECT_EQ(ok->text(), "&OK");
    for (const QList<QAbstractButton*>& buttons : pageButtons) {
        QSet<QChar> keys{'o', 'c'};
        for (QAbstractButton* b : buttons) {
            const QChar key = KeyOf(b->text());
            ASSERT_FALSE(key.isNull()) << b->text().toStdString();
            EXPECT_FALSE(keys.contains(key)) << b->text().toStdString() << " repeats a key";
            keys.insert(key);
        }
        // Word starts first: "Add", "Apply" and "Automatic" cannot all have one.
        EXPECT_EQ(buttons[0]->text(), "&Add");
        EXPECT_EQ(buttons[4]->text(), "Cancel &test");
    }
    ASSERT_NE(fieldLabel, nullptr);
    EXPECT_EQ(fieldLabel->buddy(), field);
    EXPECT_FALSE(KeyOf(fieldLabel->text()).isNull()) << fieldLabel->text().toStdString();
    EXPECT_EQ(value->text(), "230 V");
    EXPECT_EQ(tabs->tabText(0), "First") << "tabs are left as they are";
}

}  // namespace
