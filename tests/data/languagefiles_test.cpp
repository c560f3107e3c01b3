// Guards the shipped language files: English.lng, the default, which spells
// right what the programs hold (their texts stay the keys), and German.lng.
// The windows of the console, the session agent and the configuration
// dialogs are opened offscreen and every text they show is read back (titles,
// labels, buttons, boxes, tabs, columns, list choices, menus), as are the
// messages of their string tables and the catalogue's event and channel
// names: each must have an entry in both files, and a German entry must not
// be the English text unchanged, names and units aside. With German chosen,
// no window may still show an English text: one that never went through the
// translation fails here.
#include <gtest/gtest.h>

#include <QAbstractAxis>
#include <QAbstractButton>
#include <QAbstractSeries>
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "awsevui/agentstrings.h"
#include "awsevui/agentviews.h"
#include "awsevui/countdowndlg.h"
#include "awsevui/warnlistdlg.h"
#include "consoledlg.h"
#include "contracts/channels.h"
#include "contracts/ovlmsg.h"
#include "gwconfig/configmessage.h"
#include "gwconfig/eventdeletedlg.h"
#include "gwconfig/eventlogdlg.h"
#include "gwconfig/gwconfig.h"
#include "gwconfig/gwconfiglibrary.h"
#include "gwconfig/historychartdlg.h"
#include "gwconfig/linktestdlg.h"
#include "gwconfig/receiverdlg.h"
#include "gwconfig/scheduledlg.h"
#include "gwconfig/scheduleeditdlg.h"
#include "gwconfig/searchmodedlg.h"
#include "gwconfig/searchresultdlg.h"
#include "gwconfig/soundresourcedlg.h"
#include "gwconfig/systemsettingdlg.h"
#include "gwconfig/warndeftable.h"
#include "gwconfig/warnsettingdlg.h"
#include "gwconfig/warnuserdlg.h"
#include "gwwarn/gwwarnstrings.h"
#include "ovapi/runmarker.h"
#include "ovdb/ovdb.h"
#include "ovgui/aboutdlg.h"
#include "ovgui/desktopopener.h"
#include "ovtranslate/langfilereader.h"
#include "ovtranslate/ovtranslator.h"
#include "ovtranslate/translate.h"
#include "support/tempdir.h"

// The lookups of the console's, the dialogs' and the service's string
// tables: their headers give their ids the same names, so they are not
// included here.
const char* ConsoleText(UINT id);
const char* ConfigText(UINT id);
const char* ServiceText(UINT id);

namespace {

// Only logged, or shown as they stand by rule: no language file has them;
// and texts made of two that the files have ("Warning Receiver" "Add").
const std::set<std::string> kNotTranslated = {"InitEngin fail!",
                                              "SingleRun: Create FileMap failure!\n",
                                              "create FileMap failure!", "Warning Receiver Add"};

// A text as a reader sees it: without the marks of access keys.
std::string Plain(const QString& text) {
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
        }
        plain += text[i];
    }
    return plain.toStdString();
}

std::string Plain(const std::string& text) {
    return Plain(QString::fromStdString(text));
}

// One language file: its entries by their key as a reader sees it.
struct LanguageFile {
    std::map<std::string, std::string> entries;  // plain key -> translation

    static LanguageFile Read(const std::string& name) {
        LanguageFile file;
        const std::string text = ReadText(std::string(AW_DATA_DIR) + "/" + name);
        EXPECT_FALSE(text.empty()) << name;
        std::vector<CLangFileReader::Entry> entries;
        CLangFileReader::Parse(text.data(), text.size(), &entries);
        for (const auto& [key, translation] : entries) {
            file.entries[Plain(key)] = translation;
        }
        return file;
    }
    // The entry of a text as shown; a caption that the console broke onto
    // two lines is found by its one-line key.
    const std::string* Find(const std::string& plain) const {
        auto it = entries.find(plain);
        if (it == entries.end() && plain.find('\n') != std::string::npos) {
            std::string line = plain;
            std::replace(line.begin(), line.end(), '\n', ' ');
            it = entries.find(line);
        }
        return it == entries.end() ? nullptr : &it->second;
    }
};

// What is the same in German: names, units, and texts with no words.
bool SameInGerman(const std::string& text) {
    static const std::set<std::string> names = {
        "Ampwarden",  "AwService", "USB",         "AUTO",    "SMS",   "IP",      "OK",     "E-mail",
        "Email",      "Name",      "Information", "Modem",   "Anode", "Cathode", "Status", "Start",
        "Version %s", "Format:",   "JSON",        "Webhook", "ntfy",  "USB HID",
    };
    static const QRegularExpression wordless(QStringLiteral("^[^A-Za-z]*$"));
    return names.count(text) > 0 || wordless.match(QString::fromStdString(text)).hasMatch();
}

// Texts a window shows that are data, not the program's words: numbers and
// units, addresses, ports, dates and times, the link label, the versions.
bool IsData(const std::string& text) {
    static const QRegularExpression data(QStringLiteral(
        "^([-+0-9 .,:%/]*( ?(V|Hz|%|\xC2\xB0"
        "C|s|min|h))?|COM[0-9]+|Local:.*|Remote:.*|"
        "[0-9.]+|.*@.*|www\\..*|/.*|Version [0-9.]+|[0-9]{2}:[0-9]{2}|[0-9]{2}\\.[0-9]{2}\\.|"
        "\\[.*\\].*|[0-9]+ .*)$"));
    return text.empty() || data.match(QString::fromStdString(text)).hasMatch();
}

// Every text a widget tree shows.
void Collect(QWidget* root, std::set<std::string>* out) {
    auto add = [out](const QString& text) {
        if (!text.isEmpty()) {
            out->insert(Plain(text));
        }
    };
    add(root->windowTitle());
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(w)) {
            add(label->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            add(button->text());
            if (auto* push = qobject_cast<QPushButton*>(w); push != nullptr && push->menu()) {
                for (QAction* a : push->menu()->actions()) {
                    add(a->text());
                }
            }
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            add(group->title());
        } else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                add(tabs->tabText(i));
            }
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            if (!combo->isEditable()) {
                for (int i = 0; i < combo->count(); ++i) {
                    add(combo->itemText(i));
                }
            }
        } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            for (int c = 0; c < tree->columnCount(); ++c) {
                add(tree->headerItem()->text(c));
            }
        } else if (auto* chart = qobject_cast<QChartView*>(w)) {
            for (QAbstractSeries* series : chart->chart()->series()) {
                add(series->name());
            }
            for (QAbstractAxis* axis : chart->chart()->axes()) {
                add(axis->titleText());
            }
        } else if (auto* table = qobject_cast<QTableView*>(w)) {
            if (QAbstractItemModel* model = table->model()) {
                for (int c = 0; c < model->columnCount(); ++c) {
                    add(model->headerData(c, Qt::Horizontal).toString());
                }
            }
        }
    }
}

class LanguageFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseOwnNamespace("t_lang_");
        std::filesystem::copy_file(AW_BUILT_DATABASE, m_home.file("gridwarden.mdb"));
        std::filesystem::create_directory(m_home.file("run"));
        setenv("AMPWARDEN_RUNTIME_DIR", m_home.file("run").c_str(), 1);
        for (const char* file : {"English.lng", "German.lng"}) {
            std::filesystem::copy_file(std::string(AW_DATA_DIR) + "/" + file, m_home.file(file));
        }
        ASSERT_EQ(m_service.Create(kServiceMarker), 1);
        ASSERT_EQ(m_peer.InitEngine(kMainChannelName, CUIntArray(), nullptr, 0, 1024, 128), 1);
        SetConfigMessageSink([](QWidget*, const QString&, ConfigMessageKind, const QString&) {
            return QMessageBox::Ok;
        });
        COvTranslator::Instance().Clear();
    }
    void TearDown() override {
        COvTranslator::Instance().Clear();
        SetConfigMessageSink({});
        unsetenv("AMPWARDEN_RUNTIME_DIR");
    }

    // Every window, opened and read back; with the words of the pictures'
    // states that the console is not in now.
    // With shots, each window's picture goes to screenshots/ under its
    // object's name and the prefix.
    std::set<std::string> ShownTexts(bool otherStates = false, const char* shots = nullptr) {
        std::set<std::string> shown;
        auto read = [&](QWidget* w) {
            w->show();
            QCoreApplication::processEvents();
            Collect(w, &shown);
            if (shots != nullptr) {
                QDir().mkpath(AW_SCREENSHOT_DIR);
                w->grab().save(
                    QString(AW_SCREENSHOT_DIR) + "/" + shots + "_" +
                    (w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName()) +
                    ".png");
            }
        };
        {
            CConsoleDlg::Options options;
            options.hooks = ConsoleServiceLinkHooks();
            options.hooks.ask = [](const std::string&) { return false; };
            options.hooks.agentRuns = [] { return true; };
            options.hooks.accessProblem = [] { return std::string(); };
            options.hooks.serviceRuns = [] { return true; };
            CConsoleDlg console(options);
            EXPECT_TRUE(console.Initialise());
            read(&console);
            if (otherStates) {
                for (const char* state : {"Disconnected", "Battery low", "Mains failed"}) {
                    shown.insert(state);
                }
            }
        }
        CGwConfig config;
        for (int upsType : {0, 1}) {
            CGwConfigLibrary::SetUpsType(upsType);
            CSystemSettingDlg system;
            read(&system);
            CWarnSettingDlg warnings;
            read(&warnings);
        }
        CGwConfigLibrary::SetUpsType(0);
        {
            CWarnUserDlg receivers;
            read(&receivers);
            std::vector<WarnTypeName> types;
            CWarnDefTable(*CGwConfigLibrary::Database()).WarnTypes(&types);
            CReceiverDlg add(CReceiverModel(types, 1), *CGwConfigLibrary::Database(), 0,
                             [] { return CSettingsSnapshot(); });
            read(&add);
            CEventLogDlg log;
            read(&log);
            CEventDeleteDlg remove;
            read(&remove);
            CScheduleDlg schedules;
            read(&schedules);
            CScheduleEditDlg schedule((CScheduleEditModel()));
            read(&schedule);
            CSearchModeDlg mode;
            read(&mode);
            CSearchResultDlg results(mode.Model());
            read(&results);
            CLinkTestDlg test([] { return false; });
            read(&test);
            CSoundResourceDlg sound(CSoundResourceModel(m_home.path(), "AC Fail", "a.wav"));
            read(&sound);
            CHistoryChartDlg history;
            read(&history);
            CAboutDlg about;
            read(&about);
        }
        {
            CAgentViews views;
            for (QAction* a : views.TrayMenu()->actions()) {
                if (!a->isSeparator()) {
                    shown.insert(Plain(a->text()));
                }
            }
            CCountdownDlg countdown(nullptr, nullptr);
            read(&countdown);
            CWarnListDlg popup(CWarnListDlg::Kind::kPopup, nullptr, nullptr, views.TrayMenu());
            read(&popup);
            CWarnListDlg log(CWarnListDlg::Kind::kWarningLog, nullptr, nullptr, views.TrayMenu());
            read(&log);
        }
        return shown;
    }

    ProgramHome m_home{"lang"};
    CRunMarker m_service;
    COvLMsg m_peer;
};

// The messages of the string tables (those that are only logged, or shown
// as they stand by rule, aside), and the catalogue's names.
std::set<std::string> TableTexts() {
    std::set<std::string> texts;
    for (UINT id = 0; id < 65536; ++id) {
        for (const char* text :
             {AgentText(id), ConsoleText(id), ConfigText(id), WarnText(id), ServiceText(id)}) {
            if (*text != '\0' && kNotTranslated.count(text) == 0) {
                texts.insert(Plain(std::string(text)));
            }
        }
    }
    // The opener's reasons and the lines made around them.
    for (int code : {2, 3, -1}) {
        texts.insert(Plain(OpenFailureReason(code)));
    }
    for (const char* text : {"Can't open link:\n\n", "The program was not found.", "Version %s",
                             "Unknown Error (%d) occurred.", "%1 samples, 1 crisis event",
                             "%1 samples, %2 crisis events"}) {
        texts.insert(text);
    }
    COvDB db;
    const std::string connection =
        std::string("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + AW_BUILT_DATABASE;
    EXPECT_EQ(db.Connect(connection.c_str()), 1);
    for (const char* sql :
         {"select et_desc as d from T_Event_Type", "select wt_desc as d from T_Warn_Type"}) {
        EXPECT_EQ(db.Open(sql), 1);
        bool more = db.MoveFirst() != 0;
        while (more && db.IsEof() == 0) {
            texts.insert(db.GetStringValue("d"));
            more = db.MoveNext() != 0;
        }
    }
    return texts;
}

TEST_F(LanguageFilesTest, EveryTextShownHasAnEnglishAndAGermanEntry) {
    const LanguageFile english = LanguageFile::Read("English.lng");
    const LanguageFile german = LanguageFile::Read("German.lng");
    std::set<std::string> texts = ShownTexts(true);
    const std::set<std::string> tables = TableTexts();
    texts.insert(tables.begin(), tables.end());
    std::string missingEnglish, missingGerman, untranslated;
    for (const std::string& text : texts) {
        if (IsData(text) || kNotTranslated.count(text) > 0) {
            continue;
        }
        if (english.Find(text) == nullptr) {
            missingEnglish += "|" + text + "|\n";
        }
        const std::string* de = german.Find(text);
        if (de == nullptr) {
            missingGerman += "|" + text + "|\n";
        } else if (Plain(*de) == text && !SameInGerman(text)) {
            untranslated += "|" + text + "|\n";
        }
    }
    EXPECT_EQ(missingEnglish, "") << "shown, not in English.lng";
    EXPECT_EQ(missingGerman, "") << "shown, not in German.lng";
    EXPECT_EQ(untranslated, "") << "German.lng gives the English text";
    if (const char* dump = std::getenv("AW_DUMP_TEXTS")) {
        std::FILE* f = std::fopen(dump, "w");
        for (const std::string& text : texts) {
            if (!IsData(text)) {
                std::fprintf(f, "|%s|\n", text.c_str());
            }
        }
        std::fclose(f);
    }
}

TEST_F(LanguageFilesTest, WithGermanChosenNoWindowShowsAnEnglishText) {
    const LanguageFile german = LanguageFile::Read("German.lng");
    ASSERT_EQ(SetLocalLang("German", 0), 1);
    std::string english;
    for (const std::string& text : ShownTexts(false, "german")) {
        const std::string* de = german.Find(text);
        if (de != nullptr && Plain(*de) != text) {
            english += "|" + text + "|\n";
        }
    }
    EXPECT_EQ(english, "") << "shown in English under German";
}

// The English file changes only what a user reads: the texts that the
// service writes into its records and logs stay as they are (the countdown's
// line and the log window's error are shown in windows).
TEST_F(LanguageFilesTest, TheEnglishFileLeavesTheRecordedTextsAsTheyAre) {
    const LanguageFile english = LanguageFile::Read("English.lng");
    int recorded = 0;
    for (UINT id = 0; id < 256; ++id) {
        const std::string text = ServiceText(id);
        if (text.empty() || text.find('%') != std::string::npos || text == "Open log error!") {
            continue;
        }
        ++recorded;
        const std::string* entry = english.Find(text);
        ASSERT_NE(entry, nullptr) << text;
        EXPECT_EQ(*entry, text);
    }
    EXPECT_GE(recorded, 5);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
