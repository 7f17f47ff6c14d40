/*
 * Runs the "Remote control" dialog and the raw socket, VXI-11 and web announcement behind it, all
 * driving the instrument through one SCPI adapter. Construction reads the file and lays the
 * command line over it without writing it back; Start serves with that; OK reads the controls,
 * serves with them and only on success keeps them in settings_ and the file. Because settings_
 * holds what is in force until then, Listen compares the wanted settings with it to keep a running
 * socket and its clients when address and port stay.
 */
#include "remote/Remoteprops.h"

#include "platform/IniFiles.h"
#include "platform/MessageBox.h"

#include "ui_Remoteprops.h"

namespace {

constexpr int LowestPort = 1;
constexpr int HighestPort = 65535;

// The form's default port and the server's must agree.
static_assert(TRemoteSettings::DefaultPort == TScpiServer::DefaultPort);

} // namespace

TRemoteForm::TRemoteForm(const TRemoteContext &context)
    : QDialog(context.Parent), ui_(std::make_unique<Ui::TRemoteForm>()),
      iniFileName_(context.IniFileName), scpi_(context.Instrument), server_(scpi_), vxi11_(scpi_),
      announcement_(scpi_) {
    ui_->setupUi(this);
    ui_->PortBox->setRange(LowestPort, HighestPort);
    connect(ui_->AddressBox, &QLineEdit::textChanged, this, &TRemoteForm::ShowAddressNote);
    // Either server's change sends the sum, so 2 raw clients and 1 over VXI-11 report 3.
    auto clients = [this] {
        emit ClientCountChanged(server_.ClientCount() + vxi11_.ClientCount());
    };
    connect(&server_, &TScpiServer::ClientCountChanged, this, clients);
    connect(&vxi11_, &TVxi11Server::ClientCountChanged, this, clients);
    connect(&vxi11_, &TVxi11Server::DiscoveryChanged, this, &TRemoteForm::ShowVxi11Note);
    connect(&announcement_, &THttpAnnouncement::DnssdChanged, this, &TRemoteForm::ShowAnnouncement);
    if (context.ClientCountChanged)
        connect(this, &TRemoteForm::ClientCountChanged, this, context.ClientCountChanged);
    announcement_.Follow(context.Instrument);
    // The command line changes only the settings in memory; the file keeps its own until OK.
    settings_ = ReadRemoteSettings(TIniFile(iniFileName_));
    if (context.Options.Enable)
        settings_.Enabled = true;
    if (context.Options.Port)
        settings_.Port = *context.Options.Port;
    Show(settings_);
}

TRemoteForm::~TRemoteForm() = default;

void TRemoteForm::Stop() {
    announcement_.Stop();
    server_.Close();
    vxi11_.Close();
}

bool TRemoteForm::Start() {
    // Disabled counts as started, with nothing listening.
    return !settings_.Enabled || Listen(settings_);
}

std::optional<QHostAddress> TRemoteForm::AddressOf(const TRemoteSettings &settings) {
    const std::optional<QHostAddress> address = TScpiServer::ListenAddress(settings.Address);
    if (!address)
        ShowMessage(QStringLiteral("Remote control: \"%1\" is no address to listen on; give one "
                                   "such as 127.0.0.1.")
                        .arg(settings.Address),
                    this);
    return address;
}

bool TRemoteForm::Listen(const TRemoteSettings &settings) {
    const std::optional<QHostAddress> address = AddressOf(settings);
    if (!address)
        return false;
    // Clients of a server that goes on as it was stay connected.
    if (server_.IsListening() && server_.Port() == settings.Port &&
        TScpiServer::ListenAddress(settings_.Address) == address) {
        ListenVxi11(settings, *address);
        // The announcement restarts only when it is not serving, the web port changed, or VXI-11
        // came or went since it was announced.
        if (!announcement_.IsServing() || settings.HttpPort != settings_.HttpPort ||
            announcement_.Served().Vxi11 != vxi11_.IsListening())
            StartAnnouncement(*address, settings);
        return true;
    }
    if (server_.Listen(*address, quint16(settings.Port))) {
        ListenVxi11(settings, *address);
        StartAnnouncement(*address, settings);
        return true;
    }
    // The dialog stays open with this message and settings_ unchanged.
    ShowMessage(QStringLiteral("Remote control cannot listen on %1 port %2: %3")
                    .arg(settings.Address)
                    .arg(settings.Port)
                    .arg(server_.ErrorString()),
                this);
    return false;
}

void TRemoteForm::ListenVxi11(const TRemoteSettings &settings, const QHostAddress &address) {
    if (!settings.Vxi11) {
        vxi11_.Close();
        return;
    }
    // A VXI-11 server already on the same address keeps its clients.
    if (vxi11_.IsListening() && TScpiServer::ListenAddress(settings_.Address) == address)
        return;
    // The raw socket serves on without it.
    if (!vxi11_.Listen(address))
        ShowMessage(QStringLiteral("Remote control cannot serve VXI-11 on %1: %2")
                        .arg(settings.Address, vxi11_.ErrorString()),
                    this);
}

void TRemoteForm::StartAnnouncement(const QHostAddress &address, const TRemoteSettings &settings) {
    // Starting from what is served keeps any field not set below.
    TServedFaces served = announcement_.Served();
    served.RawPort = server_.Port();
    served.Vxi11 = vxi11_.IsListening();
    served.Address = address;
    std::optional<quint16> httpPort;
    if (settings.HttpPort)
        httpPort = quint16(*settings.HttpPort);
    // The pages and their announcement are a convenience: without them the socket still serves,
    // and the dialog says what is missing.
    announcement_.Start(served, httpPort);
    ShowAnnouncement();
}

void TRemoteForm::ShowAnnouncement() {
    QString text;
    // Neither serving nor failed, as after Stop, leaves the note empty.
    if (announcement_.IsServing())
        text = announcement_.HttpLine() + u'\n' + announcement_.DnssdLine();
    else if (!announcement_.ErrorString().isEmpty())
        text = QStringLiteral("web pages: not served, %1").arg(announcement_.ErrorString());
    ui_->AnnounceNote->setText(text);
}

TRemoteSettings TRemoteForm::Shown() const {
    // HttpPort has no control, so it is carried over from the settings in force.
    return {ui_->EnabledBox->isChecked(), ui_->PortBox->value(), ui_->AddressBox->text().trimmed(),
            ui_->Vxi11Box->isChecked(), settings_.HttpPort};
}

void TRemoteForm::Show(const TRemoteSettings &settings) {
    ui_->EnabledBox->setChecked(settings.Enabled);
    ui_->PortBox->setValue(settings.Port);
    ui_->AddressBox->setText(settings.Address);
    ui_->Vxi11Box->setChecked(settings.Vxi11);
    // setText signals only a changed text, so the address note is refreshed here as well.
    ShowAddressNote();
    ShowVxi11Note();
}

void TRemoteForm::ShowVxi11Note() {
    ui_->Vxi11Note->setText(vxi11_.DiscoveryNote());
}

void TRemoteForm::ShowAddressNote() {
    // Raw SCPI sockets know no password: whoever reaches the address drives the generator.
    const std::optional<QHostAddress> address = TScpiServer::ListenAddress(ui_->AddressBox->text());
    QString note;
    // A loopback address gets no note.
    if (!address)
        note = QStringLiteral("An address such as 127.0.0.1 (this computer only).");
    else if (!address->isLoopback())
        note = QStringLiteral("Anyone who reaches this address can drive the generator: remote "
                              "clients give no password.");
    ui_->AddressNote->setText(note);
}

void TRemoteForm::showEvent(QShowEvent *event) {
    // Each showing resets the controls to the settings in force, dropping edits left from a
    // cancel.
    Show(settings_);
    QDialog::showEvent(event);
}

void TRemoteForm::accept() {
    const TRemoteSettings wanted = Shown();
    // The address is checked even when serving is off, so one that is no address is never stored.
    if (!AddressOf(wanted))
        return;
    if (wanted.Enabled) {
        if (!Listen(wanted))
            return;
    } else {
        // Switching off stops all three, and the announcement note empties once Stop leaves no
        // error.
        announcement_.Stop();
        ShowAnnouncement();
        server_.Close();
        vxi11_.Close();
    }
    settings_ = wanted;
    // The file is written only after the choices took effect.
    TIniFile ini(iniFileName_);
    WriteRemoteSettings(ini, settings_);
    ini.UpdateFile();
    QDialog::accept();
}

std::unique_ptr<TRemoteControl> MakeRemoteControl(const TRemoteContext &context) {
    return std::make_unique<TRemoteForm>(context);
}
