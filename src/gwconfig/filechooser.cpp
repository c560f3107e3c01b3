// File dialogs, or the sink that takes their place.
#include "gwconfig/filechooser.h"

#include <QFileDialog>

namespace {

FileChooserSink& Sink() {
    static FileChooserSink sink;
    return sink;
}

}  // namespace

QString ChooseFile(QWidget* parent, FileChoice kind, const QString& caption, const QString& folder,
                   const QString& filter) {
    if (Sink()) {
        return Sink()(parent, kind, folder, filter);
    }
    return kind == FileChoice::kOpen
               ? QFileDialog::getOpenFileName(parent, caption, folder, filter)
               : QFileDialog::getSaveFileName(parent, caption, folder, filter);
}

void SetFileChooserSink(FileChooserSink sink) {
    Sink() = std::move(sink);
}
