// Window and menu translation over Qt's widget classes.
#include "ovtranslate/translatewidgets.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>
#include <optional>
#include <vector>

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

// The letter an access key of text names (0: none); "&&" is a plain '&'.
QChar AccessLetter(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '&') {
            if (text[i + 1] == '&') {
                ++i;
                continue;
            }
            return text[i + 1].toLower();
        }
    }
    return QChar();
}

// text with an access key on a letter not in used (unchanged when none is
// free); the letter is added to used.
QString WithAccessKey(const QString& text, QSet<QChar>& used) {
    auto free = [&](qsizetype i) {
        return text[i].isLetterOrNumber() && !used.contains(text[i].toLower());
    };
    qsizetype at = -1;
    for (qsizetype i = 0; i < text.size() && at < 0; ++i) {
        if (free(i) && (i == 0 || !text[i - 1].isLetterOrNumber())) {
            at = i;
        }
    }
    for (qsizetype i = 0; i < text.size() && at < 0; ++i) {
        if (free(i)) {
            at = i;
        }
    }
    if (at < 0) {
        return text;
    }
    used.insert(text[at].toLower());
    QString keyed = text;
    keyed.insert(at, '&');
    return keyed;
}

bool IsField(const QWidget* w) {
    return w != nullptr && (qobject_cast<const QLineEdit*>(w) != nullptr ||
                            qobject_cast<const QComboBox*>(w) != nullptr ||
                            qobject_cast<const QAbstractSpinBox*>(w) != nullptr ||
                            qobject_cast<const QTextEdit*>(w) != nullptr ||
                            qobject_cast<const QPlainTextEdit*>(w) != nullptr ||
                            qobject_cast<const QAbstractItemView*>(w) != nullptr);
}

// The field that a label stands before in its layout: the next widget of a
// box layout, the field of a form row, the next column of a grid row.
QWidget* FieldBeside(QLabel* label) {
    QWidget* parent = label->parentWidget();
    QLayout* top = parent != nullptr ? parent->layout() : nullptr;
    if (top == nullptr) {
        return nullptr;
    }
    QList<QLayout*> layouts{top};
    for (qsizetype n = 0; n < layouts.size(); ++n) {
        QLayout* layout = layouts[n];
        const int index = layout->indexOf(label);
        if (index < 0) {
            for (int i = 0; i < layout->count(); ++i) {
                if (QLayout* inner = layout->itemAt(i)->layout()) {
                    layouts.push_back(inner);
                }
            }
            continue;
        }
        QWidget* field = nullptr;
        if (auto* form = qobject_cast<QFormLayout*>(layout)) {
            int row = 0;
            QFormLayout::ItemRole role;
            form->getItemPosition(index, &row, &role);
            if (role == QFormLayout::LabelRole) {
                if (QLayoutItem* item = form->itemAt(row, QFormLayout::FieldRole)) {
                    field = item->widget();
                }
            }
        } else if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(index, &row, &column, &rows, &columns);
            if (QLayoutItem* item = grid->itemAtPosition(row, column + columns)) {
                field = item->widget();
            }
        } else if (index + 1 < layout->count()) {
            field = layout->itemAt(index + 1)->widget();
        }
        return IsField(field) ? field : nullptr;
    }
    return nullptr;
}

// A control that takes an access key, with its text.
struct Keyed {
    QWidget* widget;
    QString text;
};

std::optional<Keyed> KeyedControl(QWidget* w) {
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (button->text().isEmpty() || qobject_cast<QTabBar*>(w->parentWidget()) != nullptr) {
            return std::nullopt;
        }
        return Keyed{w, button->text()};
    }
    if (auto* group = qobject_cast<QGroupBox*>(w)) {
        if (group->isCheckable() && !group->title().isEmpty()) {
            return Keyed{w, group->title()};
        }
        return std::nullopt;
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->textFormat() == Qt::RichText || label->text().isEmpty() ||
            Qt::mightBeRichText(label->text())) {
            return std::nullopt;
        }
        if (label->buddy() == nullptr) {
            if (QWidget* field = FieldBeside(label)) {
                label->setBuddy(field);
            }
        }
        if (label->buddy() == nullptr) {
            return std::nullopt;
        }
        return Keyed{w, label->text()};
    }
    return std::nullopt;
}

void SetKeyedText(const Keyed& k, const QString& text) {
    if (auto* button = qobject_cast<QAbstractButton*>(k.widget)) {
        button->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(k.widget)) {
        group->setTitle(text);
    } else if (auto* label = qobject_cast<QLabel*>(k.widget)) {
        label->setText(text);
    }
}

// The page a control lies on: its nearest ancestor that is a page of a
// stacked widget (a tab widget's pages are), else the window.
QWidget* PageOf(QWidget* w, QWidget* window) {
    for (QWidget* p = w->parentWidget(); p != nullptr && p != window; p = p->parentWidget()) {
        if (qobject_cast<QStackedWidget*>(p->parentWidget()) != nullptr) {
            return p;
        }
    }
    return window;
}

}  // namespace

void AssignAccessKeys(QWidget* window) {
    if (window == nullptr) {
        return;
    }
    // By page, in the order the controls were made (the reading order).
    std::vector<std::pair<QWidget*, std::vector<Keyed>>> pages{{window, {}}};
    auto pageList = [&](QWidget* page) -> std::vector<Keyed>& {
        for (auto& [p, list] : pages) {
            if (p == page) {
                return list;
            }
        }
        pages.emplace_back(page, std::vector<Keyed>());
        return pages.back().second;
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (std::optional<Keyed> k = KeyedControl(w)) {
            pageList(PageOf(w, window)).push_back(*k);
        }
    }
    QSet<QChar> windowUsed;
    for (const Keyed& k : pages.front().second) {
        if (QChar c = AccessLetter(k.text); !c.isNull()) {
            windowUsed.insert(c);
        }
    }
    // The window's own controls first: their keys hold on every page.
    for (auto& [page, list] : pages) {
        QSet<QChar> used = page == window ? windowUsed : QSet<QChar>(windowUsed);
        for (const Keyed& k : list) {
            if (QChar c = AccessLetter(k.text); !c.isNull()) {
                used.insert(c);
            }
        }
        for (const Keyed& k : list) {
            if (AccessLetter(k.text).isNull()) {
                const QString keyed = WithAccessKey(k.text, used);
                if (keyed != k.text) {
                    SetKeyedText(k, keyed);
                }
            }
        }
        if (page == window) {
            windowUsed = used;
        }
    }
}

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
    if (window->isWindow()) {
        AssignAccessKeys(window);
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
