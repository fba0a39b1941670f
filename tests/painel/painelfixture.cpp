/*
 * Sends one request and runs a local event loop until the reply finishes or the time is up, then
 * copies the outcome into a plain RespostaHttp. The port helper lets the system choose by
 * listening on port 0.
 */
#include "painelfixture.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTimer>

namespace topdata::test {

RespostaHttp pedeHttp(quint16 porta, const QString& caminho, const QByteArray& metodo, int prazoMs)
{
    QNetworkAccessManager rede;
    QNetworkRequest pedido(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(porta).arg(caminho)));
    QNetworkReply* r = rede.sendCustomRequest(pedido, metodo);
    QEventLoop espera;
    QObject::connect(r, &QNetworkReply::finished, &espera, &QEventLoop::quit);
    QTimer::singleShot(prazoMs, &espera, &QEventLoop::quit);
    espera.exec();
    RespostaHttp resposta;
    if (!r->isFinished()) {
        resposta.erro = QStringLiteral("sem resposta em %1 ms").arg(prazoMs);
        r->abort();
    }
    resposta.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    resposta.corpo = r->readAll();
    resposta.tipo = r->rawHeader("Content-Type");
    resposta.cabecalhos = r->rawHeaderPairs();
    // Qt also reports an error for answers such as 404 or 405. Those have a status, so erro stays
    // empty and the caller judges by the status.
    if (resposta.erro.isEmpty() && r->error() != QNetworkReply::NoError && resposta.status == 0)
        resposta.erro = r->errorString();
    delete r;
    return resposta;
}

quint16 portaLivre()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

} // namespace topdata::test
