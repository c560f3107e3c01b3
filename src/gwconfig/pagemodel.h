// CPageModel: what every page of a settings dialog is without its widgets.
// A page loads the values it shows from a snapshot, keeps each one as the
// snapshot had it, applies its enabling rules, and on saving either refuses
// with the message to show or hands out the groups to send, in order, each
// ending with its closing item. A page only sends what changed, except
// where its rules say a value is always sent.
//
// Views bind their controls to a model and show its refusal; models never
// touch a display, so tests drive them as tables.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "contracts/export.h"
#include "contracts/ovfdatagroup.h"
#include "gwconfig/settingssnapshot.h"

struct AW_EXPORT PageSave {
    bool accepted = true;
    std::string refusal;  // the message to show, translated; set when refused
    std::vector<COvfDataGroup> groups;

    static PageSave Refuse(std::string message) {
        PageSave save;
        save.accepted = false;
        save.refusal = std::move(message);
        return save;
    }
};

class AW_EXPORT CPageModel {
public:
    virtual ~CPageModel();
    // Takes the page's values from the snapshot (defaults for absent items).
    virtual void Load(const CSettingsSnapshot& snapshot) = 0;
    // Validates and builds the groups to send; sends nothing itself.
    virtual PageSave Save() = 0;
};

// Hands a page's saving to the channel, group by group: nothing when every
// group was taken, otherwise the message to show, the page's own refusal or,
// for a group the channel did not take (the service never writes it), why
// neither that page nor the pages after it were saved. OK stops there.
AW_EXPORT std::optional<std::string> SendPage(
    const PageSave& save, const std::function<bool(const COvfDataGroup&)>& send);

// Validation shared by the pages, each failure as the message to show.
// An integer typed into an edit: digits with an optional sign and blanks
// around them, within [lowest, highest]; the standard range message otherwise.
AW_EXPORT std::optional<int> ParseIntegerField(const std::string& text, int lowest, int highest,
                                               std::string* message);
// A text value the service stores in the settings file: at most maxBytes
// bytes (the service reads no more back) and no line break.
AW_EXPORT bool CheckStoredText(const std::string& text, int maxBytes, UINT fieldNameId,
                               std::string* message);
