#pragma once

// The faces that go with remote control beside its raw socket: the web pages and the DNS-SD
// announcement of everything served. The owner of remote control starts them once its socket
// listens, hands on what changes, and stops them with it.

#include "lan/DnssdPublisher.h"
#include "lan/HttpServer.h"
#include "lan/Identification.h"

#include <QObject>

class TInstrument;
#include <QString>
#include <optional>

class THttpAnnouncement : public QObject {
    Q_OBJECT

public:
    explicit THttpAnnouncement(const TScpiInstrument &instrument, QObject *parent = nullptr);

    // Serves the pages on served.Address and announces everything. Without a port given, port
    // 80 when the program may bind it, and no pages otherwise (HttpLine says why). False, with
    // ErrorString(), when a port that was given cannot be had; nothing is served then.
    bool Start(const TServedFaces &served, std::optional<quint16> httpPort);
    // VXI-11 came or went, or another change of what is served: the announcement follows.
    void SetServed(const TServedFaces &served);
    void Stop();
    // The pages follow the instrument, whoever changes it, and whether its generator answers.
    void Follow(TInstrument &instrument);

    bool IsServing() const { return serving_; }
    const TServedFaces &Served() const { return served_; }
    QString ErrorString() const { return error_; }
    // One line each for the user: where the pages are, and what DNS-SD announces.
    QString HttpLine() const;
    QString DnssdLine() const { return dnssd_.StateText(); }

    THttpServer &Http() { return http_; }
    TDnssdPublisher &Dnssd() { return dnssd_; }

public slots:
    void InstrumentChanged() { http_.InstrumentChanged(); }
    void SetAnswering(bool answering) { http_.SetAnswering(answering); }

signals:
    // What DnssdLine says changed.
    void DnssdChanged();

private:
    const TScpiInstrument &instrument_;
    THttpServer http_;
    TDnssdPublisher dnssd_;
    TServedFaces served_;
    bool serving_ = false;
    QString error_;
    QString httpNote_;
};
