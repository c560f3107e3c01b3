// The link label.
#include "ovgui/hyperlink.h"

#include "ovtranslate/translate.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

#include "ovgui/desktopopener.h"

CHyperLink::CHyperLink(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    connect(this, &CHyperLink::openFailed, this, [this](const QString& message) {
        auto* box = new QMessageBox(QMessageBox::Warning, window()->windowTitle(), message,
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
}

QString CHyperLink::TargetFor(const QString& value) {
    const QString text = value.trimmed();
    if (text.isEmpty() || text.contains(QRegularExpression(QStringLiteral("\\s")))) {
        return QString();
    }
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const QRegularExpressionMatch match = scheme.match(text);
    QString target;
    if (match.hasMatch()) {
        const QString name = match.captured(1).toLower();
        if (name != QLatin1String("http") && name != QLatin1String("https") &&
            name != QLatin1String("mailto")) {
            return QString();
        }
        target = text;
    } else if (text.contains('@')) {
        target = QStringLiteral("mailto:") + text;
    } else {
        target = QStringLiteral("https://") + text;
    }
    const QUrl url(target, QUrl::StrictMode);
    return url.isValid() ? url.toString(QUrl::FullyEncoded) : QString();
}

void CHyperLink::SetLink(const QString& text, const QString& target) {
    setText(text);
    m_target = TargetFor(target);
    QFont f = font();
    f.setUnderline(!m_target.isEmpty());
    setFont(f);
    if (m_target.isEmpty()) {
        unsetCursor();
        setFocusPolicy(Qt::NoFocus);
        setStyleSheet(QString());
        setToolTip(QString());
    } else {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setStyleSheet(QStringLiteral("color: palette(link);"));
        setToolTip(m_target);
    }
}

void CHyperLink::Open() {
    if (m_target.isEmpty()) {
        return;
    }
    QPointer<CHyperLink> self(this);
    OpenInDesktop(m_target, [self](int code, const QString& reason) {
        if (code != 0 && self) {
            emit self->openFailed(QString::fromUtf8(GetTranslateText("Can't open link:\n\n")) +
                                  reason);
        }
    });
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Open();
    }
    QLabel::mouseReleaseEvent(event);
}

void CHyperLink::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        Open();
        return;
    }
    QLabel::keyPressEvent(event);
}
