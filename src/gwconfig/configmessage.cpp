// Message boxes, or the sink that takes their place.
#include "gwconfig/configmessage.h"

#include <QCoreApplication>

namespace {

ConfigMessageSink& Sink() {
    static ConfigMessageSink sink;
    return sink;
}

}  // namespace

QMessageBox::StandardButton ShowConfigMessage(QWidget* parent, const QString& text,
                                              ConfigMessageKind kind, const QString& caption) {
    if (Sink()) {
        return Sink()(parent, text, kind, caption);
    }
    const QString title = caption.isEmpty() ? QCoreApplication::applicationName() : caption;
    switch (kind) {
        case ConfigMessageKind::kQuestion:
            return QMessageBox::question(parent, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                                         QMessageBox::Ok);
        case ConfigMessageKind::kWarning:
            return QMessageBox::warning(parent, title, text);
        case ConfigMessageKind::kError:
            return QMessageBox::critical(parent, title, text);
        case ConfigMessageKind::kInformation:
            break;
    }
    return QMessageBox::information(parent, title, text);
}

void SetConfigMessageSink(ConfigMessageSink sink) {
    Sink() = std::move(sink);
}
