// Window and menu translation over Qt's widget classes.
#include "ovtranslate/translatewidgets.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>

#include "ovtranslate/translate.h"

namespace {

// The translation of text, or false when there is none (or text is empty).
bool Translated(const QString& text, QString* out) {
    if (text.isEmpty()) {
        return false;
    }
    QByteArray utf8 = text.toUtf8();
    const char* translation = GetTranslateText(utf8.constData());
    if (translation == utf8.constData()) {
        return false;
    }
    *out = QString::fromUtf8(translation);
    return true;
}

bool LeftAlone(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) != nullptr ||
           qobject_cast<const QTextEdit*>(w) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(w) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(w) != nullptr ||
           qobject_cast<const QTabBar*>(w) != nullptr;
}

void TranslateCombo(QComboBox* combo) {
    int selected = combo->currentIndex();
    QString typed = combo->isEditable() ? combo->currentText() : QString();
    QString text;
    for (int i = 0; i < combo->count(); ++i) {
        // Replacing the text in place keeps the item's data and icon.
        if (Translated(combo->itemText(i), &text)) {
            combo->setItemText(i, text);
        }
    }
    if (combo->currentIndex() != selected) {
        combo->setCurrentIndex(selected);
    }
    if (combo->isEditable()) {
        combo->setEditText(typed);
    }
}

void TranslateOwnText(QWidget* w) {
    QString text;
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (Translated(label->text(), &text)) {
            label->setText(text);
        }
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (Translated(button->text(), &text)) {
            button->setText(text);
        }
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        if (Translated(group->title(), &text)) {
            group->setTitle(text);
        }
    }
}

void TranslateTitle(QWidget* w) {
    QString text;
    if (Translated(w->windowTitle(), &text)) {
        w->setWindowTitle(text);
    }
}

// Sub-menus first, then the item itself; the action object stays, so its
// data, shortcut and checked state stay too.
void TranslateActions(const QList<QAction*>& actions) {
    QString text;
    for (QAction* action : actions) {
        if (action->isSeparator() || action->text().isEmpty()) {
            continue;
        }
        if (QMenu* sub = action->menu()) {
            TranslateMenu(sub);
        }
        if (Translated(action->text(), &text)) {
            action->setText(text);
        }
    }
}

}  // namespace

int TranslateWindow(QWidget* window) {
    if (window == nullptr) {
        return 0;
    }
    TranslateTitle(window);
    const QList<QWidget*> descendants = window->findChildren<QWidget*>();
    for (QWidget* w : descendants) {
        if (LeftAlone(w)) {
            continue;
        }
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            TranslateCombo(combo);
            continue;
        }
        TranslateTitle(w);
        TranslateOwnText(w);
    }
    return 1;
}

int TranslateMenu(QMenu* menu) {
    if (menu == nullptr) {
        return 0;
    }
    TranslateActions(menu->actions());
    return 1;
}

int TranslateMenu(QMenuBar* menuBar) {
    if (menuBar == nullptr) {
        return 0;
    }
    TranslateActions(menuBar->actions());
    return 1;
}
