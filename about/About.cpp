#include "about/About.h"

#include "platform/ShellOpen.h"

#include "ui_About.h"

#include <QImageReader>
#include <QPixmap>
#include <QScreen>
#include <QShowEvent>

// VELTRANE_HARDWARE_MAIL, VELTRANE_SOFTWARE_MAIL and VELTRANE_HOMEPAGE come from the build.

// The picture is a resource of this static library; nothing else refers to it, so the linker
// would leave it out of the program unless it is registered by name (outside any namespace, as
// the registration function lives in the global one).
static void RegisterPictureResource() {
    Q_INIT_RESOURCE(about);
}

TAboutBox::TAboutBox(QWidget *parent, const TAboutOptions &options)
    : QDialog(parent), ui_(std::make_unique<Ui::TAboutBox>()), versionInfo_(options.VersionInfo) {
    RegisterPictureResource();
    ui_->setupUi(this);
    setFixedSize(size());
    ShowAddress(ui_->Label3, HardwareMail());
    ShowAddress(ui_->Label1, SoftwareMail());
    ShowAddress(ui_->Label4, Homepage());
    connect(ui_->Label3, &TLinkLabel::OnClick, this, &TAboutBox::Label3Click);
    connect(ui_->Label1, &TLinkLabel::OnClick, this, &TAboutBox::Label1Click);
    connect(ui_->Label4, &TLinkLabel::OnClick, this, &TAboutBox::Label4Click);
    ShowPicture(options.PictureFile);
}

TAboutBox::~TAboutBox() = default;

QString TAboutBox::HardwareMail() {
    return QStringLiteral(VELTRANE_HARDWARE_MAIL);
}

QString TAboutBox::SoftwareMail() {
    return QStringLiteral(VELTRANE_SOFTWARE_MAIL);
}

QString TAboutBox::Homepage() {
    return QStringLiteral(VELTRANE_HOMEPAGE);
}

QString TAboutBox::MailTarget(const QString &address) {
    return QStringLiteral("mailto:") + address + QStringLiteral("?subject=About DDS...");
}

QString TAboutBox::VersionText(const TVersionInfo &info, const QString &shown) {
    switch (info.state) {
    case TVersionInfo::State::Missing:
        return QStringLiteral("Unknown version");
    case TVersionInfo::State::Unreadable:
        return shown;
    case TVersionInfo::State::Read:
        break;
    }
    return QStringLiteral("Version %1.%2.%3 (build %4)")
        .arg(info.product.MS >> 16)
        .arg(info.product.MS & 0xFFFF)
        .arg(info.product.LS >> 16)
        .arg(info.product.LS & 0xFFFF);
}

void TAboutBox::FormActivate() {
    ui_->Version->setText(VersionText(versionInfo_(), ui_->Version->text()));
}

void TAboutBox::Label3Click() {
    ShellOpen(MailTarget(HardwareMail()));
}

void TAboutBox::Label1Click() {
    ShellOpen(MailTarget(SoftwareMail()));
}

void TAboutBox::Label4Click() {
    ShellOpen(Homepage());
}

// The link is as wide as its address, so the hand cursor and the click are on the text only.
void TAboutBox::ShowAddress(TLinkLabel *link, const QString &address) {
    link->setText(address);
    link->resize(link->sizeHint().width(), link->height());
}

void TAboutBox::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // A show of the system's own (the window coming back from being minimised) is no new showing.
    if (event->spontaneous())
        return;
    CenterOnScreen();
    FormActivate();
}

// The picture fills the picture box as far as its proportions allow, centred; a picture that
// cannot be read leaves the box empty and the rest of the window as it is.
void TAboutBox::ShowPicture(const QString &file) {
    QImageReader reader(file, "jpeg");
    const QImage picture = reader.read();
    if (picture.isNull()) {
        ui_->ProgramIcon->clear();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const QSize fitted =
        picture.size().scaled(ui_->ProgramIcon->size() * ratio, Qt::KeepAspectRatio);
    QPixmap pixmap =
        QPixmap::fromImage(picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    ui_->ProgramIcon->setPixmap(pixmap);
}

void TAboutBox::CenterOnScreen() {
    const QScreen *screen = parentWidget() ? parentWidget()->screen() : this->screen();
    if (!screen)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}
