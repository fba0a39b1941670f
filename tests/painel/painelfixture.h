#pragma once

// What the panel's tests share: an HTTP GET through Qt's own client, a free local port, and the
// text of a response.

#include <QByteArray>
#include <QList>
#include <QString>

namespace topdata::test {

struct RespostaHttp {
    int status = 0; // 0: no answer
    QByteArray corpo;
    QByteArray tipo; // Content-Type
    QList<std::pair<QByteArray, QByteArray>> cabecalhos;
    QString erro;
};

// A request to http://127.0.0.1:<porta><caminho>, waiting at most `prazoMs`.
RespostaHttp pedeHttp(quint16 porta, const QString& caminho, const QByteArray& metodo = "GET", int prazoMs = 10000);
// A TCP port nobody listens on at the moment.
quint16 portaLivre();

} // namespace topdata::test
