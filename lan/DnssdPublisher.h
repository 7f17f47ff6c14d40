#pragma once

// The instrument announced on the local network by DNS-SD, through the system's Avahi daemon:
// the raw SCPI socket (_scpi-raw._tcp), VXI-11 (_vxi-11._tcp) while it is served, and the web
// pages (_http._tcp, _lxi._tcp), each with the instrument's identity in its TXT record, under
// one name, "Veltrane AD985x on <host>", which Avahi's proposal replaces on a collision. It runs
// on the event loop of the thread that owns it. Without a daemon nothing is announced, nothing
// waits, and the state line says so; a daemon that appears later is used then.

#include "lan/Identification.h"

#include <QObject>
#include <QString>
#include <memory>

class TDnssdPublisher : public QObject {
    Q_OBJECT

public:
    enum TState { dsOff, dsNoDaemon, dsLocalOnly, dsRegistering, dsPublished, dsFailed };

    explicit TDnssdPublisher(QObject *parent = nullptr);
    ~TDnssdPublisher() override;

    // Announces what is served, or changes what is announced. Nothing is announced for a listen
    // address of this computer only, which no other computer could reach.
    void Publish(const TInstrumentIdentity &identity, const TServedFaces &served);
    // Withdraws every announcement and lets go of the daemon.
    void Withdraw();

    TState State() const { return state_; }
    // The name the services have now, after any collision.
    QString ServiceName() const { return name_; }
    // One line for the user: what is announced, or why nothing is.
    QString StateText() const;

signals:
    void StateChanged(TDnssdPublisher::TState state);

private:
    struct TAvahi;
    void SetState(TState state, const QString &detail = {});
    void ClientChanged(int state);
    void GroupChanged(int state);
    void Register();

    std::unique_ptr<TAvahi> avahi_;
    TInstrumentIdentity identity_;
    TServedFaces served_;
    QString name_;
    TState state_ = dsOff;
    QString detail_;
};
