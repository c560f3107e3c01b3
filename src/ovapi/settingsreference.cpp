// ampwarden.ini(5) from the settings table.
#include "ovapi/settingsreference.h"

#include <strings.h>

#include "ovapi/settingtexts.h"

namespace {

// What each section is for; a section added later without a line here is
// listed all the same.
struct SectionIntro {
    const char* section;
    const char* text;
};
constexpr SectionIntro kIntros[] = {
    {"CONFIG", "The link to the UPS, the protocol server and general settings."},
    {"POWER", "What the shutdown sequence does before the computer goes off."},
    {"SIGNAL", "The line levels of a UPS that reports by contact signals (upstype=1)."},
    {"CRISIS",
     "Which conditions shut the computer down, and after how long. A countdown starts when the "
     "condition begins and is cancelled when it ends."},
    {"WARNING", "The warning channels and what they send."},
    {"RECORD", "The event and measurement records of the database."},
    {"ABOUT", "Texts of the About box; no program writes them."},
    {"SETING", "The link choices the console offers; only the user writes them."},
    {"view", "What the console shows; only the user writes it."},
    {"NETWORK",
     "The protocol server that serves this UPS to other computers (CONFIG isnetcontrol=1), and "
     "the link to a remote UPS (CONFIG link=2). Only the user writes these keys."},
    {"DATABASE",
     "Where events and measurements are kept. Without this section the embedded file "
     "gridwarden.mdb beside the programs is used. Only the user writes these keys."},
    {"PORTS",
     "Serial port numbers to devices, one key per port: COM7=/dev/ttyUSB0. A port without a "
     "key is /dev/ttyS<n-1>. Only the user writes these keys."},
};

// Text as roff takes it in running text: backslashes escaped, a line that
// would start with a control character made plain.
std::string Roff(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    if (!out.empty() && (out.front() == '.' || out.front() == '\'')) {
        out.insert(0, "\\&");
    }
    return out;
}

std::string Capital(std::string text) {
    if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') {
        text.front() = static_cast<char>(text.front() - 32);
    }
    return text;
}

std::string KeyName(const SettingRow& row) {
    if ((row.flags & kSettingNumberedKey) != 0) {
        return std::string(row.key) + "n";
    }
    return row.key;
}

std::string DefaultText(const SettingRow& row) {
    const std::string fallback = SettingFallbackText(row);
    std::string shown = fallback.empty() ? "empty" : fallback;
    if (row.defaultText != nullptr) {
        return "Default " + shown + ", written to a new file.";
    }
    return "Default " + shown + " (not written to a new file).";
}

void Row(const SettingRow& row, std::string& page) {
    page += ".TP\n.B " + Roff(KeyName(row)) + "\n";
    page += Roff(Capital(row.text != nullptr ? row.text : "(no description)")) + ".\n";
    page += ".br\n";
    std::string facts = Capital(SettingTypeName(row));
    facts += ", " + SettingAllowedText(row) + ". " + DefaultText(row);
    if ((row.flags & kSettingSecret) != 0) {
        facts += " A password: never written to a log.";
    }
    if ((row.flags & kSettingReadOnly) != 0) {
        facts += " Read only.";
    }
    page += Roff(facts) + "\n";
}

bool Same(const char* a, const char* b) {
    return strcasecmp(a, b) == 0;
}

}  // namespace

std::vector<const SettingRow*> SettingsWithoutMeaning() {
    std::vector<const SettingRow*> rows;
    for (const SettingRow& row : SettingsTable()) {
        if (row.text == nullptr || row.text[0] == '\0') {
            rows.push_back(&row);
        }
    }
    return rows;
}

std::string SettingsReferencePage(const std::string& date, const std::string& version) {
    std::string page = ".TH \"AMPWARDEN.INI\" \"5\" \"" + date + "\" \"Ampwarden " + version +
                       "\" \"Ampwarden\"\n";
    page +=
        ".SH NAME\n"
        "ampwarden.ini \\- settings of the Ampwarden UPS monitoring service\n"
        ".SH SYNOPSIS\n"
        ".B /etc/ampwarden/ampwarden.ini\n"
        ".br\n"
        "(ampwarden.ini in the program directory, /usr/lib/ampwarden/, links to it)\n"
        ".SH DESCRIPTION\n"
        "The settings file holds every lasting setting of Ampwarden: sections in square "
        "brackets, then one key, an equals sign and the value per line. Section and key names "
        "match without regard to case; lines starting with ; or # are comments, and a number "
        "may be followed by blanks and such a comment. Integers are decimal, decimal numbers "
        "take a point, strings are taken whole.\n"
        ".PP\n"
        "The service writes the file with its defaults when it is missing, and at every start "
        "adds each key that the file lacks with its default, leaving the lines there as they "
        "are. The configuration dialogs change the keys through the service.\n"
        ".PP\n"
        "A value outside what its key allows (a word for a number, a number out of range, a "
        "string too long or of the wrong form) is never used: the key's default is, the watch "
        "log says which key, value and default at error level, and the line stays as it was "
        "written.\n"
        ".B AwService check\n"
        "prints every such problem with its line.\n"
        ".PP\n"
        "Times are in the unit each key names. A key without a default in a new file reads as "
        "the default given when it is missing.\n";
    // Sections in the order they first appear, each with all of its rows.
    std::vector<const char*> sections;
    for (const SettingRow& row : SettingsTable()) {
        bool seen = false;
        for (const char* s : sections) {
            seen = seen || Same(s, row.section);
        }
        if (!seen) {
            sections.push_back(row.section);
        }
    }
    for (const char* section : sections) {
        page += ".SH [" + Roff(section) + "]\n";
        for (const SectionIntro& intro : kIntros) {
            if (Same(intro.section, section)) {
                page += Roff(intro.text) + "\n";
            }
        }
        for (const SettingRow& row : SettingsTable()) {
            if (Same(row.section, section)) {
                Row(row, page);
            }
        }
    }
    page +=
        ".SH EXAMPLE\n"
        ".nf\n"
        "[CONFIG]\n"
        "link=3\n"
        "comm=7\n"
        "[PORTS]\n"
        "COM7=/dev/ttyUSB0\n"
        "[CRISIS]\n"
        "isacfaildelay=1\n"
        "isacfaildelaytime=5 ; minutes on battery before the shutdown\n"
        ".fi\n"
        ".SH FILES\n"
        ".TP\n"
        ".B /etc/ampwarden/ampwarden.ini\n"
        "The settings; readable and writable by root and the group ampwarden only, since it "
        "holds passwords.\n"
        ".SH SEE ALSO\n"
        ".BR AwService (8),\n"
        ".BR Ampwarden (1)\n";
    return page;
}
