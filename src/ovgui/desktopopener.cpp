// The desktop opener.
#include "ovgui/desktopopener.h"

#include <QProcess>

QString OpenFailureReason(int exitCode) {
    switch (exitCode) {
        case 0:
            return QString();
        case 2:
            return QStringLiteral("The specified file was not found.");
        case 3:
            return QStringLiteral(
                "There is no application associated\nwith the given filename extension.");
        case -1:
            return QStringLiteral("The opener xdg-open could not be started.");
        default:
            return QStringLiteral("Unknown Error (%1) occurred.").arg(exitCode);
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
