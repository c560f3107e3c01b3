// Translating whole windows and menus of Qt programs after they are set up.
// A window's own title is translated, then every descendant widget: edits
// (QLineEdit, QTextEdit, QPlainTextEdit, spin boxes) and tab bars are left
// alone, since their text is the user's or is set by the program; a combo
// box is translated item by item, keeping each item's data, the selection
// and the text the user typed; every other widget has its text (labels,
// buttons, group box titles) and its window title translated.
#pragma once

#include "contracts/export.h"

class QMenu;
class QMenuBar;
class QWidget;

// Returns 1, or 0 for a null window. A top-level window then gets its
// access keys (AssignAccessKeys).
AW_EXPORT int TranslateWindow(QWidget* window);

// Gives every button, check box, radio button and field label (a label
// is given the field beside it as its buddy when it has none) of window an
// access key that it lacks, in the language shown: the first letter of a
// word that no other control of the same page uses, else another letter of
// its text. Keys already written ("&Quit...") are kept. The pages of a tab
// or stacked widget share only the keys of the window around them. Tabs
// keep their texts: Ctrl+Tab goes through them.
AW_EXPORT void AssignAccessKeys(QWidget* window);

// Translates every item of the menu, sub-menus first, skipping separators;
// actions keep their identity (data, shortcut, checked state). Returns 1, or
// 0 for a null menu.
AW_EXPORT int TranslateMenu(QMenu* menu);
AW_EXPORT int TranslateMenu(QMenuBar* menuBar);
