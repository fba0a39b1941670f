#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

namespace topdata {

// What the clock operations and the passes need from the clock window on screen.
// The widget implements it; tests replace it.
class ClockView {
public:
    virtual ~ClockView() = default;

    virtual void setStatusCaption(const QString& text) = 0; // lbStatus
    virtual void repaintNow() = 0;                          // paint at once, before a blocking call
    virtual void showWindow() = 0;
    virtual void closeWindow() = 0; // hides it; the owner still destroys it
    virtual bool isWindowVisible() const = 0;
    virtual QSize frameSize() const = 0; // outer size, frame included
    virtual void moveTo(const QPoint& topLeft) = 0;
};

// Characters of an AFD line that hold its NSR (nine digits with leading zeros); its record type follows.
inline constexpr qsizetype kDigitosNsr = 9;

// What became of a collected line handed to the store.
enum class Gravacao {
    Gravado,   // stored now, and handed to the import procedure
    JaGravado, // the store already held this very line: nothing was done again
    Duplicado, // another line holds its NSR: not stored, handed to the import procedure all the same
    Recusado,  // not stored and not imported: the collection stops here so a later cycle asks again
};

// Why a record could not be collected at the NSR requested.
enum class FalhaRegistro {
    Recusado,     // the store refused its line
    NaoPronto,    // never ready within the poll bound
    NsrDiferente, // the clock answered with a line of another NSR (or an unreadable one)
    LinhaVazia,   // the clock said the record was ready and handed over no line
};

// What the collection operation calls on the main window while it collects.
class DestinoDaColeta {
public:
    virtual ~DestinoDaColeta() = default;

    virtual void AtualizaStatus(const QString& status) = 0; // may throw a database error
    virtual void setStatusText(const QString& text) = 0;    // the main window's status line
    // Stores one collected line and hands it to the import procedure.
    virtual Gravacao ImportaAfd(const QString& linha) = 0;
    // A record that could not be collected at `nsr` (`linha` is empty when there is none). Returns
    // true when the record has been set aside and the collection goes on past it; false when the
    // collection must stop at `nsr`, so that a later cycle asks for it again.
    virtual bool registroComFalha(int nsr, FalhaRegistro motivo, const QString& linha)
    {
        (void)nsr, (void)motivo, (void)linha;
        return false;
    }
    // The NSR to ask for next, at or above `nsr` (every NSR below `nsr` has been dealt with): NSRs the
    // store accounts for already (stored, set aside, confirmed empty) are not asked for again.
    virtual int proximoNsrAPedir(int nsr) { return nsr; }
    // The clock confirmed that it holds no record under `nsr`.
    virtual void semRegistro(int nsr) { (void)nsr; }
    virtual void processEvents() = 0;
    virtual void sleepMs(int ms) = 0;
};

} // namespace topdata
