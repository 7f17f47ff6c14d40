#pragma once

#include "platform/VersionInfo.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class TLinkLabel;

namespace Ui {
class TAboutBox;
}

// What the creator of the About box may give in place of the program's own.
struct TAboutOptions {
    // The picture in the box's top left corner, a JPEG file; the program's own is a resource.
    QString PictureFile = QStringLiteral(":/about/AboutPicture.jpg");
    // Where the version text comes from, asked each time the box is shown.
    std::function<TVersionInfo()> VersionInfo = ReadExecutableVersionInfo;
};

// The "About" box: the program's picture, product name and version, a notice, and the links to
// the developers and the homepage, each opened with the desktop's default handler. Shown
// modally; each showing reads the version anew.
class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget *parent = nullptr, const TAboutOptions &options = {});
    ~TAboutBox() override;

    // The addresses behind the links, constants of the build.
    static QString HardwareMail();
    static QString SoftwareMail();
    static QString Homepage();
    // The mail form a mail link opens: "mailto:" address "?subject=About DDS...".
    static QString MailTarget(const QString &address);

    // The text the version label shows for what the version information gave; unreadable
    // information keeps the text shown.
    static QString VersionText(const TVersionInfo &info, const QString &shown);

public slots:
    void FormActivate();
    void Label3Click();
    void Label1Click();
    void Label4Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    static void ShowAddress(TLinkLabel *link, const QString &address);
    void ShowPicture(const QString &file);
    void CenterOnScreen();

    std::unique_ptr<Ui::TAboutBox> ui_;
    std::function<TVersionInfo()> versionInfo_;
};
