// The picture control over QMovie.
#include "ovgui/pictureex.h"

#include <QFileInfo>
#include <QMovie>

#include "ovapi/watch.h"

namespace {

const char* const kModule = "OvGUI.dll";

}  // namespace

CPictureEx::CPictureEx(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
}

CPictureEx::~CPictureEx() {
    UnLoad();
}

bool CPictureEx::Load(const QString& file) {
    UnLoad();
    const QByteArray name = file.toUtf8();
    QFileInfo info(file);
    if (!info.isFile() || !info.isReadable()) {
        WatchLine(kModule, kWatchWarning, "Load (file): Error opening file %s\n", name.constData());
        return false;
    }
    auto movie = std::make_unique<QMovie>(file);
    // A file that only starts like a picture reads no first frame.
    if (!movie->isValid() || !movie->jumpToFrame(0) || movie->currentImage().isNull()) {
        WatchLine(kModule, kWatchWarning,
                  "Load (file): An exception occured while reading the file %s\n",
                  name.constData());
        return false;
    }
    m_pMovie = std::move(movie);
    return true;
}

bool CPictureEx::Draw() {
    if (!m_pMovie) {
        WatchLine(kModule, kWatchWarning,
                  "Call one of the CPictureEx::Load() member functions before calling Draw()\n");
        return false;
    }
    setMovie(m_pMovie.get());
    m_pMovie->jumpToFrame(0);
    if (m_pMovie->frameCount() != 1) {
        m_pMovie->start();
    }
    show();
    return true;
}

void CPictureEx::Stop() {
    if (m_pMovie) {
        m_pMovie->setPaused(true);
    }
}

void CPictureEx::UnLoad() {
    if (m_pMovie) {
        m_pMovie->stop();
        setMovie(nullptr);
        m_pMovie.reset();
    }
    clear();
}

bool CPictureEx::IsAnimating() const {
    return m_pMovie && m_pMovie->state() == QMovie::Running;
}

int CPictureEx::FrameCount() const {
    return m_pMovie ? m_pMovie->frameCount() : 0;
}
