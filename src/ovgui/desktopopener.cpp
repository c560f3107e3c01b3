// The desktop opener.
#include "ovgui/desktopopener.h"

#include <QProcess>
#include <string>

#include "ovtranslate/translate.h"

QString OpenFailureReason(int exitCode) {
    const auto tr = [](const char* text) { return QString::fromUtf8(GetTranslateText(text)); };
    switch (exitCode) {
        case 0:
            return QString();
        case 2:
            return tr("The specified file was not found.");
        case 3:
            return tr("There is no application associated\nwith the given filename extension.");
        case -1:
            return tr("The opener xdg-open could not be started.");
        default:
            return QString::fromStdString(FormatText(
                GetTranslateText("Unknown Error (%d) occurred."), {std::to_string(exitCode)}));
    }
}

void OpenInDesktop(const QString& target,
                   std::function<void(int exitCode, const QString& reason)> done) {
    auto* process = new QProcess();
    process->setProgram(QStringLiteral("xdg-open"));
    // "--" is not taken by xdg-open; a target that starts with '-' is made
    // a path instead, so that it can never be read as an option.
    process->setArguments({target.startsWith('-') ? "./" + target : target});
    process->setStandardInputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished,
                     [process, done](int code, QProcess::ExitStatus status) {
                         int exitCode = status == QProcess::NormalExit ? code : -1;
                         if (done) {
                             done(exitCode, OpenFailureReason(exitCode));
                         }
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred,
                     [process, done](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) {
                             if (done) {
                                 done(-1, OpenFailureReason(-1));
                             }
                             process->deleteLater();
                         }
                     });
    process->start();
}
