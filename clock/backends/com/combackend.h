#pragma once

// The clock maker's registered COM component, reached by late binding (Windows only).
//
// Plain C++ with no Qt and no Windows header, so that including it costs nothing and the
// backend builds with a bare MinGW-w64 cross compiler as well as in the Qt build on Windows.

#include "component/innerrepplus.h"

#include <memory>

namespace topdata {

// Binds on the first call: the running-object table first (an active object of the
// component's CLSID), else a new object through CoCreateInstance (in-process or local
// server); with Objeto::Proprio always a new object (clocks worked on side by side: one
// worker's DefinirParametrosComunicacao must not redirect another's). Then it queries the
// object for the component's interface. Methods are called by name
// through IDispatch, each name looked up once and its DISPID kept.
//
// COM is initialised as a single-threaded apartment on the calling thread (once per thread,
// kept until the thread ends). The object belongs to the thread that bound it: a call from
// another thread raises SdkError. Every failure (class not registered, interface missing,
// unknown method, failing HRESULT, result of an unexpected type) raises SdkError whose
// message carries the HRESULT in hex. Construction never fails and touches no COM.
class ComDispatchBackend final : public InnerRepPlusInterface {
public:
    enum class Objeto { DaTabela, Proprio };
    explicit ComDispatchBackend(Objeto objeto = Objeto::DaTabela);
    ~ComDispatchBackend() override;
    ComDispatchBackend(const ComDispatchBackend&) = delete;
    ComDispatchBackend& operator=(const ComDispatchBackend&) = delete;

    SdkValue invoke(std::string_view method, const std::vector<SdkArg>& args) override;

private:
    class Connection;
    Objeto m_objeto;
    std::unique_ptr<Connection> m_connection;
};

} // namespace topdata
