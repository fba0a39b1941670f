// An in-process COM server of our own that stands in for the clock component in the Wine tests.
//
// It registers itself under the component's CLSID and answers a handful of the component's
// methods through a hand-written IDispatch, strictly: each argument must arrive with the exact
// variant type of its declaration (no coercion), so a backend that sends a wrong type or a wrong
// order is caught. Every call of a component method is recorded; the test reads the last one
// back through `UltimaChamada`. Results are scripted per method with `ProgramarResultado`.
//
// Methods of the test itself:
//   UltimaChamada() -> text        the last component call, e.g. DefinirPortaComunicacao(I4:3570)
//   ProgramarResultado(metodo, tipo, valor) -> 0
//                                  from now on `metodo` answers with a result of `tipo`: I4, I2,
//                                  UI1, UI4, I8, BOOL, BSTR, EMPTY, R8 (valor in text), or fails:
//                                  FALHA (Invoke returns the HRESULT given in hex), EXCECAO
//                                  (DISP_E_EXCEPTION with valor as description), EXCECAO_ADIADA
//                                  (the same, filled in through pfnDeferredFillIn)
//   ContarBuscasNome() -> int      how many GetIDsOfNames calls this object has answered
//   IdentificarInstancia() -> int  a number unique to this object in the process
//
// With the environment variable TOPDATA_TESTCOM_SEM_INTERFACE=1 at creation, an object answers
// IUnknown and IDispatch only, not the component's interface.

#include "component/innerrepplus.h"

#include <objbase.h>
#include <oleauto.h>
#include <olectl.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

namespace {

// Set when the DLL is loaded; DllRegisterServer uses it to find the path of this DLL.
HMODULE g_module = nullptr;
// Living TestComponent objects. Together with g_locks it decides the answer of DllCanUnloadNow,
// which the tests use to find objects that were not released.
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};
// Counts up only, so a number is not given again after its object is destroyed.
std::atomic<long> g_nextInstance{1};
// The deferred callback receives nothing but the EXCEPINFO, so its text has to travel through this
// global. It holds one text at a time: the next EXCECAO_ADIADA answer replaces it.
std::wstring g_deferredDescription;

constexpr SCODE kComponentErrorCode = static_cast<SCODE>(0x80040201);

GUID guidOf(const char* text)
{
    // Stopping at 63 characters leaves the last zero of the buffer as terminator.
    wchar_t wide[64] = {};
    for (int i = 0; text[i] && i < 63; ++i)
        wide[i] = static_cast<wchar_t>(text[i]);
    GUID guid{};
    CLSIDFromString(wide, &guid);
    return guid;
}

const CLSID& componentClsid()
{
    // Converted once, on first use, and then kept for the life of the DLL.
    static const CLSID clsid = guidOf(topdata::kInnerRepPlusClsid);
    return clsid;
}

const IID& componentIid()
{
    static const IID iid = guidOf(topdata::kInnerRepPlusIid);
    return iid;
}

// One row per method. GetIDsOfNames finds it by name and Invoke by id, so both work from the same
// declaration.
struct Member {
    const wchar_t* name;
    DISPID id;
    std::vector<VARTYPE> params; // in declaration order
    // Chooses the default answer when nothing is programmed; a programmed result may have another
    // type.
    VARTYPE result;
    WORD kind;      // DISPATCH_METHOD or DISPATCH_PROPERTYGET
    bool component; // a method of the component: recorded and scriptable
};

// Starts at 100, clear of the component methods' ids 1 to 8. Ids have to be unique, since
// memberById returns the first match.
enum : DISPID {
    kUltimaChamada = 100,
    kProgramarResultado,
    kContarBuscasNome,
    kIdentificarInstancia,
};

const std::vector<Member>& members()
{
    // Built once and not changed afterwards, so pointers to its rows stay valid.
    static const std::vector<Member> table = {
        {L"DefinirPortaComunicacao", 1, {VT_I4}, VT_I4, DISPATCH_METHOD, true},
        {L"DefinirParametrosComunicacao", 2, {VT_BSTR, VT_BSTR, VT_BSTR, VT_I4}, VT_I4, DISPATCH_METHOD, true},
        {L"SolicitarInformacoesRep", 3, {}, VT_I4, DISPATCH_METHOD, true},
        // Declared as a property read, to show that parameterless reads answer either way.
        {L"LerNumSerieRep", 4, {}, VT_BSTR, DISPATCH_PROPERTYGET, true},
        {L"IncluirEmpregadosLista",
         5,
         {VT_BSTR, VT_BSTR, VT_BSTR, VT_BSTR, VT_BSTR, VT_BSTR, VT_BSTR, VT_BOOL, VT_BOOL},
         VT_I4,
         DISPATCH_METHOD,
         true},
        {L"EnviarEmpregador", 6, {}, VT_I4, DISPATCH_METHOD, true},
        {L"LerQtdeEmpregados", 7, {}, VT_I4, DISPATCH_METHOD, true},
        {L"LerVersaoFirmware", 8, {}, VT_BSTR, DISPATCH_METHOD, true},
        {L"UltimaChamada", kUltimaChamada, {}, VT_BSTR, DISPATCH_METHOD, false},
        {L"ProgramarResultado", kProgramarResultado, {VT_BSTR, VT_BSTR, VT_BSTR}, VT_I4, DISPATCH_METHOD, false},
        {L"ContarBuscasNome", kContarBuscasNome, {}, VT_I4, DISPATCH_METHOD, false},
        {L"IdentificarInstancia", kIdentificarInstancia, {}, VT_I4, DISPATCH_METHOD, false},
    };
    return table;
}

const Member* memberById(DISPID id)
{
    for (const Member& m : members())
        if (m.id == id)
            return &m;
    return nullptr;
}

const Member* memberByName(const wchar_t* name)
{
    for (const Member& m : members())
        if (_wcsicmp(m.name, name) == 0)
            return &m;
    return nullptr;
}

std::wstring bstrText(BSTR text)
{
    // A null BSTR stands for an empty text. Taking the length from SysStringLen keeps embedded
    // NULs, where a plain C string would stop at the first.
    return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

// The driver compares this text literally, so a change in the format has to be made in its
// expected strings too.
std::wstring describe(const VARIANT& v)
{
    switch (V_VT(&v)) {
    case VT_I4:
        return L"I4:" + std::to_wstring(V_I4(&v));
    case VT_BOOL:
        // VARIANT_TRUE is -1. A client that sends 1 for true is recorded as "BOOL:other", and the
        // comparison in the test fails.
        return V_BOOL(&v) == VARIANT_TRUE ? L"BOOL:true" : V_BOOL(&v) == VARIANT_FALSE ? L"BOOL:false" : L"BOOL:other";
    case VT_BSTR:
        return L"BSTR:\"" + bstrText(V_BSTR(&v)) + L"\"";
    default:
        return L"VT" + std::to_wstring(V_VT(&v));
    }
}

// Called by the client when it wants the details of an EXCECAO_ADIADA failure. The client owns the
// strings and has to free them.
HRESULT CALLBACK fillDeferred(EXCEPINFO* info)
{
    info->bstrSource = SysAllocString(L"TesteCom");
    info->bstrDescription = SysAllocString(g_deferredDescription.c_str());
    info->scode = kComponentErrorCode;
    return S_OK;
}

// Stands for the component object. A call is checked against the member table, recorded if it is a
// component method, and then answered from the script or with a default.
class TestComponent final : public IDispatch {
public:
    TestComponent()
        : m_instance(g_nextInstance++)
    {
        wchar_t flag[8] = {};
        // Read once per object, so changing the variable affects only objects created later. Only
        // the exact value "1" switches the interface off.
        m_withoutInterface =
            GetEnvironmentVariableW(L"TOPDATA_TESTCOM_SEM_INTERFACE", flag, 8) > 0 && std::wcscmp(flag, L"1") == 0;
        ++g_objects;
    }
    ~TestComponent() { --g_objects; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // The component's interface is answered with the plain IDispatch pointer, since calls go
        // through Invoke. The flag hides that interface alone; the other two still answer.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            (!m_withoutInterface && IsEqualIID(riid, componentIid()))) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // Kept in a local because the member no longer exists after the delete.
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info)
            *info = nullptr;
        // Fits the count of 0 above: without type information no index is valid.
        return DISP_E_BADINDEX;
    }

    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        // Counted before any check, so failed lookups are included.
        ++m_lookups;
        if (!names || !ids || count == 0)
            return E_INVALIDARG;
        HRESULT hr = S_OK;
        const Member* m = memberByName(names[0]);
        ids[0] = m ? m->id : DISPID_UNKNOWN;
        if (!m)
            hr = DISP_E_UNKNOWNNAME;
        for (UINT i = 1; i < count; ++i) { // named parameters are not supported
            ids[i] = DISPID_UNKNOWN;
            hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT* argError) override
    {
        const Member* m = memberById(id);
        // `flags` may hold several bits, and one match is enough. LerNumSerieRep is declared as a
        // property, so it is not found unless DISPATCH_PROPERTYGET is among them.
        if (!m || (flags & m->kind) == 0)
            return DISP_E_MEMBERNOTFOUND;
        if (!params)
            return E_INVALIDARG;
        if (params->cNamedArgs != 0)
            return DISP_E_NONAMEDARGS;
        const UINT n = static_cast<UINT>(m->params.size());
        // Checked before rgvarg is indexed; the index arithmetic below relies on exactly n
        // arguments.
        if (params->cArgs != n)
            return DISP_E_BADPARAMCOUNT;

        // Arguments arrive last first: declaration i is rgvarg[n - 1 - i].
        std::vector<const VARIANT*> args(n);
        for (UINT i = 0; i < n; ++i) {
            args[i] = &params->rgvarg[n - 1 - i];
            if (V_VT(args[i]) != m->params[i]) {
                // The error index counts in the order of rgvarg, not of the declaration: the first
                // of four parameters is reported as 3.
                if (argError)
                    *argError = n - 1 - i;
                return DISP_E_TYPEMISMATCH;
            }
        }

        // Recorded before the answer is chosen, so a call programmed to fail is recorded too.
        // Calls refused above leave the previous record unchanged.
        if (m->component) {
            std::wstring call = std::wstring(m->name) + L"(";
            for (UINT i = 0; i < n; ++i)
                call += (i ? L", " : L"") + describe(*args[i]);
            m_lastCall = call + L")";
        }

        switch (id) {
        case kUltimaChamada:
            return answerText(result, m_lastCall);
        case kProgramarResultado: {
            const Member* target = memberByName(bstrText(V_BSTR(args[0])).c_str());
            if (!target || !target->component) {
                // The method name is the first of three arguments and so has index 2 in rgvarg.
                if (argError)
                    *argError = n - 1;
                return DISP_E_TYPEMISMATCH;
            }
            // Keyed by id, so a second programming of the same method replaces the first. The type
            // name is not checked until the method is called.
            m_script[target->id] = {bstrText(V_BSTR(args[1])), bstrText(V_BSTR(args[2]))};
            return answerNumber(result, 0);
        }
        case kContarBuscasNome:
            return answerNumber(result, m_lookups);
        case kIdentificarInstancia:
            return answerNumber(result, m_instance);
        default:
            break;
        }

        auto scripted = m_script.find(id);
        // Unprogrammed methods succeed, with an empty text or 0 according to the declared result.
        if (scripted == m_script.end())
            return m->result == VT_BSTR ? answerText(result, L"") : answerNumber(result, 0);
        return answerScripted(scripted->second.type, scripted->second.value, result, exception);
    }

private:
    struct Script {
        std::wstring type;
        std::wstring value;
    };

    static HRESULT answerNumber(VARIANT* result, long value)
    {
        // Callers may pass no place for a result. VariantInit is used rather than VariantClear
        // because the variant may arrive uninitialised, and clearing it could free a stray
        // pointer.
        if (result) {
            VariantInit(result);
            V_VT(result) = VT_I4;
            V_I4(result) = value;
        }
        return S_OK;
    }

    static HRESULT answerText(VARIANT* result, const std::wstring& text)
    {
        if (result) {
            VariantInit(result);
            V_VT(result) = VT_BSTR;
            // Allocated with its length, so embedded NULs survive. The caller takes ownership and
            // frees it.
            V_BSTR(result) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        }
        return S_OK;
    }

    static HRESULT answerScripted(const std::wstring& type, const std::wstring& value, VARIANT* result,
                                  EXCEPINFO* exception)
    {
        // Read as unsigned: 80004005 in hex is above the largest 32-bit long, and wcstol would
        // clamp it to 7FFFFFFF. The cast then gives the negative HRESULT.
        if (type == L"FALHA")
            return static_cast<HRESULT>(std::wcstoul(value.c_str(), nullptr, 16));
        if (type == L"EXCECAO" || type == L"EXCECAO_ADIADA") {
            if (exception) {
                *exception = EXCEPINFO{};
                if (type == L"EXCECAO") {
                    exception->bstrSource = SysAllocString(L"TesteCom");
                    exception->bstrDescription = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
                    exception->scode = kComponentErrorCode;
                } else {
                    // Only the callback is set here; source, description and code stay empty until
                    // the client calls it.
                    g_deferredDescription = value;
                    exception->pfnDeferredFillIn = fillDeferred;
                }
            }
            return DISP_E_EXCEPTION;
        }
        if (!result)
            return S_OK;
        VariantInit(result);
        if (type == L"BSTR")
            return answerText(result, value);
        // VariantInit has already left the result as VT_EMPTY.
        if (type == L"EMPTY")
            return S_OK;
        if (type == L"I4") {
            V_VT(result) = VT_I4;
            V_I4(result) = static_cast<LONG>(std::wcstol(value.c_str(), nullptr, 10));
        } else if (type == L"I2") {
            V_VT(result) = VT_I2;
            V_I2(result) = static_cast<SHORT>(std::wcstol(value.c_str(), nullptr, 10));
        } else if (type == L"UI1") {
            V_VT(result) = VT_UI1;
            V_UI1(result) = static_cast<BYTE>(std::wcstoul(value.c_str(), nullptr, 10));
        } else if (type == L"UI4") {
            // The unsigned conversion is needed for values such as 4000000000, which are above the
            // range of a signed long.
            V_VT(result) = VT_UI4;
            V_UI4(result) = static_cast<ULONG>(std::wcstoul(value.c_str(), nullptr, 10));
        } else if (type == L"I8") {
            V_VT(result) = VT_I8;
            // long is 32 bits on Windows, so 5000000000 needs the long long conversion.
            V_I8(result) = std::wcstoll(value.c_str(), nullptr, 10);
        } else if (type == L"BOOL") {
            V_VT(result) = VT_BOOL;
            V_BOOL(result) = value == L"true" ? VARIANT_TRUE : VARIANT_FALSE;
        } else if (type == L"R8") {
            V_VT(result) = VT_R8;
            V_R8(result) = std::wcstod(value.c_str(), nullptr);
        } else {
            // A misspelt type name shows up here, as the failure of the programmed method.
            return E_INVALIDARG;
        }
        return S_OK;
    }

    // Starts at 1 for the creator, which gives that reference up in CreateInstance.
    std::atomic<ULONG> m_refs{1};
    long m_instance;
    bool m_withoutInterface = false;
    long m_lookups = 0;
    std::wstring m_lastCall;
    std::map<DISPID, Script> m_script;
};

class Factory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    // The factory is a static object: its references do not keep the DLL loaded, locks do.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* object = new TestComponent;
        // The object starts with one reference and a successful query adds the caller's, so
        // Release leaves one. If the query fails, Release drops the count to 0 and deletes the
        // object, while `out` stays null.
        const HRESULT hr = object->QueryInterface(riid, out);
        object->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        // An open lock keeps DllCanUnloadNow at S_FALSE even when no object is alive.
        lock ? ++g_locks : --g_locks;
        return S_OK;
    }
};

Factory g_factory;

std::wstring clsidKey()
{
    wchar_t clsid[64] = {};
    // Writes the CLSID with its braces, the form that COM uses for the key name.
    StringFromGUID2(componentClsid(), clsid, 64);
    return std::wstring(L"CLSID\\") + clsid;
}

bool setValue(HKEY root, const std::wstring& subKey, const wchar_t* name, const std::wstring& value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    // The size is in bytes and must include the terminator. A null `name` writes the default value
    // of the key.
    const LONG rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        // The DLL does nothing on thread start or end, so these notifications are turned off.
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!IsEqualCLSID(clsid, componentClsid()))
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, out);
}

STDAPI DllCanUnloadNow()
{
    return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE;
}

// Writes under HKEY_CLASSES_ROOT, where Wine's COM looks for classes (not HKCU\Software\Classes).
STDAPI DllRegisterServer()
{
    wchar_t path[MAX_PATH] = {};
    if (GetModuleFileNameW(g_module, path, MAX_PATH) == 0)
        return HRESULT_FROM_WIN32(GetLastError());
    const std::wstring key = clsidKey();
    // The && stops at the first write that fails. "Apartment" makes COM create the object directly
    // in the caller's single-threaded apartment, so its calls need no proxy.
    const bool ok = setValue(HKEY_CLASSES_ROOT, key, nullptr, L"InnerRepPlusSDK (test server)") &&
                    setValue(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", nullptr, path) &&
                    setValue(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
    return ok ? S_OK : SELFREG_E_CLASS;
}

STDAPI DllUnregisterServer()
{
    const LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, clsidKey().c_str());
    // A key that is not there counts as success, so unregistering twice is no error.
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(rc);
}

} // extern "C"
