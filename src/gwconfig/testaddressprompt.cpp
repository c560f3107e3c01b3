// The prompt for a test warning's address.
#include "gwconfig/testaddressprompt.h"

#include <QInputDialog>

#include "gwconfig/gwconfigstrings.h"

namespace {

TestAddressSink& Sink() {
    static TestAddressSink sink;
    return sink;
}

}  // namespace

QString AskTestAddress(QWidget* parent, const QString& label, const QString& preset) {
    if (Sink()) {
        return Sink()(label, preset);
    }
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, QString::fromUtf8(TranslatedConfigText(kStrSendTest)), label,
                              QLineEdit::Normal, preset, &ok);
    return ok ? text.trimmed() : QString();
}

void SetTestAddressSink(TestAddressSink sink) {
    Sink() = std::move(sink);
}
