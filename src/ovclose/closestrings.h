// The closer's string table: the texts the document list shows, in
// English, passed through the translation when shown.
#pragma once

#include "contracts/export.h"

enum CloseStringId {
    kStrListTitle,
    kStrListIntro,
    kStrNothingSaved,
    kStrDocumentGone,
    kStrColumnApplication,
    kStrColumnDocument,
    kStrOpenFolder,
    kStrClose,
};

// The text, translated (ovtranslate/translate.h).
AW_EXPORT const char* CloseText(CloseStringId id);
