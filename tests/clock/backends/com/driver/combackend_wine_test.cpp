// Drives ComDispatchBackend against our test COM server under Wine.
//
//   combackend_wine_test sem-registro   the class is not registered: binding must fail
//   combackend_wine_test registrado     the test server is registered under the component's CLSID
//
// Prints one line per case and a closing "N passed, N failed"; exits non-zero on any failure.

#include "clock/backends/com/combackend.h"

#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using topdata::ComDispatchBackend;
using topdata::SdkArg;
using topdata::SdkError;
using topdata::SdkValue;

namespace {

// Carries a failed check from expect up to Runner::run. It does not derive from std::exception, so
// the handlers for std::exception in the cases let it pass.
struct CaseFailed {
    std::string detail;
};

std::string utf8(const std::u16string& text)
{
    // WideCharToMultiByte treats a length of zero as an error, so empty text is answered here.
    if (text.empty())
        return {};
    // Valid because wchar_t is 16 bits wide on Windows, the same as char16_t.
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    // The first call only measures. Passing the length instead of -1 keeps embedded NULs in the
    // output and leaves the terminator out of the size.
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::string hex(HRESULT hr)
{
    // "0x", eight digits and the terminator take 11 of the 16 characters. The cast makes the
    // signed HRESULT fit %lX.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08lX", static_cast<unsigned long>(hr));
    return buffer;
}

// Widens char by char, which is right for 7-bit text only. It is used for method names; texts with
// accents are written as u"" literals.
std::u16string ascii(const char* text)
{
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

std::string show(const SdkValue& value)
{
    // The label in front of the value tells the number 0 from the text "0" in a failure message.
    if (const auto* n = std::get_if<std::int32_t>(&value))
        return "int " + std::to_string(*n);
    return "text \"" + utf8(std::get<std::u16string>(value)) + "\"";
}

void expect(bool ok, const std::string& detail)
{
    if (!ok)
        throw CaseFailed{detail};
}

void expectValue(const SdkValue& actual, const SdkValue& expected, const std::string& what)
{
    // Variants are equal only if they hold the same alternative, so an int 0 does not match an
    // empty text.
    expect(actual == expected, what + ": got " + show(actual) + ", expected " + show(expected));
}

// Runs `call`, which must raise SdkError whose message holds every one of `parts`.
void expectSdkError(const std::function<void()>& call, const std::vector<std::string>& parts)
{
    // A CaseFailed thrown by expect inside the first handler is not seen by the second one,
    // because handlers of the same try do not catch each other's exceptions. It goes straight up
    // to Runner::run.
    try {
        call();
    } catch (const SdkError& e) {
        const std::string message = e.what();
        for (const std::string& part : parts)
            expect(message.find(part) != std::string::npos, "error message \"" + message + "\" lacks \"" + part + "\"");
        return;
    } catch (const std::exception& e) {
        throw CaseFailed{std::string("raised something other than SdkError: ") + e.what()};
    }
    // Reached only if `call` returned normally, as both handlers leave the function.
    throw CaseFailed{"no error was raised"};
}

// Runs cases one after another and counts the outcomes. A case that throws is recorded as failed
// and the next one still runs.
class Runner final {
public:
    void run(const std::string& name, const std::function<void()>& body)
    {
        // Emptiness is the mark of success below, so a CaseFailed has to be thrown with a detail
        // that is not empty.
        std::string failure;
        try {
            body();
        } catch (const CaseFailed& f) {
            failure = f.detail;
        } catch (const std::exception& e) {
            failure = std::string("unexpected exception: ") + e.what();
        } catch (...) {
            failure = "unexpected exception of unknown type";
        }
        if (failure.empty()) {
            ++m_passed;
            std::printf("[       OK ] %s\n", name.c_str());
        } else {
            ++m_failed;
            std::printf("[  FAILED  ] %s: %s\n", name.c_str(), failure.c_str());
        }
        // Flushed per case, so the lines printed so far are kept if a later case brings the
        // process down.
        std::fflush(stdout);
    }
    int finish() const
    {
        std::printf("%d passed, %d failed\n", m_passed, m_failed);
        // The value becomes the exit code of the process in main.
        return m_failed == 0 ? 0 : 1;
    }

private:
    int m_passed = 0;
    int m_failed = 0;
};

std::u16string lastCall(ComDispatchBackend& backend)
{
    // The server does not record its own test methods, so reading the last call leaves it in place
    // and it can be read again.
    return std::get<std::u16string>(backend.invoke("UltimaChamada", {}));
}

void script(ComDispatchBackend& backend, const std::u16string& method, const std::u16string& type,
            const std::u16string& value)
{
    // The programmed answer is kept in the server object behind this backend. Another backend sees
    // it only if both hold the same object, and it stays until the method is programmed again.
    expectValue(backend.invoke("ProgramarResultado", {method, type, value}), std::int32_t{0}, "ProgramarResultado");
}

std::int32_t instanceOf(ComDispatchBackend& backend)
{
    // On a backend that has made no call yet, this is also the call that creates the object.
    return std::get<std::int32_t>(backend.invoke("IdentificarInstancia", {}));
}

// DllCanUnloadNow of the loaded test server: S_OK once every object it made is released.
HRESULT serverCanUnload()
{
    // GetModuleHandleW neither loads the DLL nor adds a reference. A case that asks before
    // creating an object of its own relies on an earlier case having loaded the server.
    HMODULE server = GetModuleHandleW(L"topdata_testcom.dll");
    if (!server)
        throw CaseFailed{"the test server DLL is not loaded"};
    using CanUnload = HRESULT(__stdcall*)();
    // The step through void* avoids the warning some compilers give for a direct cast between
    // unlike function pointer types.
    auto canUnload = reinterpret_cast<CanUnload>(reinterpret_cast<void*>(GetProcAddress(server, "DllCanUnloadNow")));
    if (!canUnload)
        throw CaseFailed{"the test server exports no DllCanUnloadNow"};
    return canUnload();
}

// --- the class is not registered

void notRegisteredCases(Runner& runner)
{
    // Constructing the backend outside the check also shows that construction does not fail.
    runner.run("first call to an unregistered class raises SdkError", [] {
        ComDispatchBackend backend;
        // The message must name the method that was called, although the failure comes from
        // binding the class and not from the method itself.
        expectSdkError([&] { backend.LerNumSerieRep(); },
                       {"LerNumSerieRep", "not registered", topdata::kInnerRepPlusClsid, "0x80040154"});
    });
    runner.run("a failed binding is retried on the next call", [] {
        ComDispatchBackend backend;
        // Both rounds use the same backend. The second must fail with the same full message, which
        // shows that the first failure did not leave it half bound.
        for (int i = 0; i < 2; ++i)
            expectSdkError([&] { backend.SolicitarInformacoesRep(); }, {"SolicitarInformacoesRep", "0x80040154"});
    });
}

// --- the test server is registered under the component's CLSID

struct ArgumentCase {
    const char* name;
    std::function<void(ComDispatchBackend&)> call;
    // The exact text the server's describe() is to produce: the type and value of each argument,
    // in declaration order.
    std::u16string recorded;
};

void argumentCases(Runner& runner)
{
    // The rows go through the backend's typed methods, so they check the order and the variant
    // type each one sends, not just the transport. The smallest int is written as -2147483647 - 1
    // because 2147483648 itself does not fit an int.
    const std::vector<ArgumentCase> cases = {
        {"int argument", [](ComDispatchBackend& b) { b.DefinirPortaComunicacao(3570); },
         u"DefinirPortaComunicacao(I4:3570)"},
        {"negative int argument", [](ComDispatchBackend& b) { b.DefinirPortaComunicacao(-2147483647 - 1); },
         u"DefinirPortaComunicacao(I4:-2147483648)"},
        {"texts and int in declaration order",
         [](ComDispatchBackend& b) { b.DefinirParametrosComunicacao(u"52998224725", u"10.0.0.7", u"chave", 1); },
         u"DefinirParametrosComunicacao(BSTR:\"52998224725\", BSTR:\"10.0.0.7\", BSTR:\"chave\", I4:1)"},
        {"non-ASCII, empty and astral texts, Booleans true then false",
         [](ComDispatchBackend& b) {
             // "0042" must keep its zeros, which a detour through a number would lose. The emoji
             // takes two UTF-16 units, and the two Booleans differ so that a swap would show.
             b.IncluirEmpregadosLista(u"Conceição", u"12345678919", u"", u"0042", u"7", u"Zoë 😀", u"1234", true, false);
         },
         u"IncluirEmpregadosLista(BSTR:\"Conceição\", BSTR:\"12345678919\", BSTR:\"\", BSTR:\"0042\", BSTR:\"7\", "
         u"BSTR:\"Zoë 😀\", BSTR:\"1234\", BOOL:true, BOOL:false)"},
        {"Booleans false then true",
         [](ComDispatchBackend& b) { b.IncluirEmpregadosLista(u"a", u"b", u"c", u"d", u"e", u"f", u"g", false, true); },
         u"IncluirEmpregadosLista(BSTR:\"a\", BSTR:\"b\", BSTR:\"c\", BSTR:\"d\", BSTR:\"e\", BSTR:\"f\", "
         u"BSTR:\"g\", BOOL:false, BOOL:true)"},
        {"text with an embedded NUL keeps its length",
         [](ComDispatchBackend& b) { b.DefinirParametrosComunicacao(std::u16string(u"ab\0cd", 5), u"", u"", 0); },
         u"DefinirParametrosComunicacao(BSTR:\"ab" + std::u16string(1, u'\0') + u"cd\", BSTR:\"\", BSTR:\"\", I4:0)"},
        {"no arguments", [](ComDispatchBackend& b) { b.SolicitarInformacoesRep(); }, u"SolicitarInformacoesRep()"},
    };
    // One object serves all rows. Each row makes a fresh component call, which replaces the record
    // of the row before it.
    ComDispatchBackend backend;
    for (const ArgumentCase& c : cases)
        runner.run(std::string("arguments: ") + c.name, [&] {
            // The return value is ignored here; only what reached the server matters. Nothing is
            // programmed, so the server gives its default answer.
            c.call(backend);
            const std::u16string recorded = lastCall(backend);
            expect(recorded == c.recorded, "recorded " + utf8(recorded) + ", expected " + utf8(c.recorded));
        });
}

struct ResultCase {
    const char* method;
    // One of the type names that ProgramarResultado understands, with `value` as its text form.
    std::u16string type;
    std::u16string value;
    // An empty optional selects the error branch, in which `errorParts` is checked.
    std::optional<SdkValue> expected;    // the converted result, or
    std::vector<std::string> errorParts; // the parts of the SdkError's message
};

void resultCases(Runner& runner)
{
    // The rows sit on both sides of the 32-bit limits: I8 -2147483648 must convert, while
    // -2147483649 must fail and be quoted in the message. UI4 4000000000 also fails, being above
    // 2147483647. BOOL true must become 1 although VARIANT_TRUE is -1, EMPTY becomes 0, and R8 is
    // refused even though it is a number.
    const std::vector<ResultCase> cases = {
        {"SolicitarInformacoesRep", u"I4", u"2", SdkValue{std::int32_t{2}}, {}},
        {"SolicitarInformacoesRep", u"I4", u"-7", SdkValue{std::int32_t{-7}}, {}},
        {"LerQtdeEmpregados", u"I2", u"-1234", SdkValue{std::int32_t{-1234}}, {}},
        {"LerQtdeEmpregados", u"UI1", u"200", SdkValue{std::int32_t{200}}, {}},
        {"LerQtdeEmpregados", u"I8", u"42", SdkValue{std::int32_t{42}}, {}},
        {"LerQtdeEmpregados", u"BOOL", u"true", SdkValue{std::int32_t{1}}, {}},
        {"LerQtdeEmpregados", u"BOOL", u"false", SdkValue{std::int32_t{0}}, {}},
        {"LerQtdeEmpregados", u"EMPTY", u"", SdkValue{std::int32_t{0}}, {}},
        {"LerNumSerieRep", u"BSTR", u"00014003750002470", SdkValue{std::u16string(u"00014003750002470")}, {}},
        {"LerVersaoFirmware", u"BSTR", u"Versão 1.2 – ñ", SdkValue{std::u16string(u"Versão 1.2 – ñ")}, {}},
        {"LerVersaoFirmware", u"BSTR", u"", SdkValue{std::u16string()}, {}},
        {"LerQtdeEmpregados", u"UI4", u"4000000000", std::nullopt, {"LerQtdeEmpregados", "4000000000", "32 bits"}},
        {"LerQtdeEmpregados", u"I8", u"5000000000", std::nullopt, {"LerQtdeEmpregados", "32 bits"}},
        {"LerQtdeEmpregados", u"I8", u"-2147483649", std::nullopt, {"LerQtdeEmpregados", "-2147483649"}},
        {"LerQtdeEmpregados", u"I8", u"-2147483648", SdkValue{std::int32_t{-2147483647 - 1}}, {}},
        {"LerQtdeEmpregados", u"R8", u"1.5", std::nullopt, {"LerQtdeEmpregados", "unexpected type 0x0005"}},
        {"EnviarEmpregador", u"FALHA", u"80004005", std::nullopt, {"EnviarEmpregador", "0x80004005"}},
        {"EnviarEmpregador", u"FALHA", u"800706BA", std::nullopt, {"EnviarEmpregador", "0x800706BA"}},
        {"EnviarEmpregador",
         u"EXCECAO",
         u"Falha de comunicação com o relógio",
         std::nullopt,
         {"EnviarEmpregador", "Falha de comunicação com o relógio", "TesteCom", "0x80020009", "0x80040201"}},
        {"EnviarEmpregador",
         u"EXCECAO_ADIADA",
         u"Relógio ocupado",
         std::nullopt,
         {"EnviarEmpregador", "Relógio ocupado", "0x80020009", "0x80040201"}},
    };
    // Sharing the object is harmless because each row programs its method again before calling it,
    // replacing the previous answer.
    ComDispatchBackend backend;
    for (const ResultCase& c : cases) {
        const std::string name = std::string("result: ") + c.method + " " + utf8(c.type) + " " + utf8(c.value);
        runner.run(name, [&] {
            // Has to come before the call: the server looks the answer up when the method is
            // invoked.
            script(backend, ascii(c.method), c.type, c.value);
            // Calling by name through invoke gives the converted SdkValue itself, so its
            // alternative is compared as well as its content.
            if (c.expected)
                expectValue(backend.invoke(c.method, {}), *c.expected, c.method);
            else
                expectSdkError([&] { backend.invoke(c.method, {}); }, c.errorParts);
        });
    }
}

void errorCases(Runner& runner)
{
    runner.run("unknown method name raises SdkError", [] {
        ComDispatchBackend backend;
        // The name already fails in the server's GetIDsOfNames, so Invoke is not reached.
        expectSdkError([&] { backend.invoke("MetodoInexistente", {}); },
                       {"MetodoInexistente", "no method", "0x80020006"});
    });
    runner.run("a refused argument is named by its declared position", [] {
        ComDispatchBackend backend;
        // The text "3570" would be convertible to a number, but the server compares variant types
        // exactly and refuses it.
        expectSdkError([&] { backend.invoke("DefinirPortaComunicacao", {std::u16string(u"3570")}); },
                       {"DefinirPortaComunicacao", "argument 1 of 1", "0x80020005"});
        // COM passes arguments last first and reports the refused one by that index. Here the
        // fourth of four is at index 4 - 1 - 3 = 0, and the backend must turn this back into
        // "argument 4 of 4". With one argument, as above, a wrong conversion would go unnoticed.
        expectSdkError(
            [&] {
                backend.invoke("DefinirParametrosComunicacao",
                               {std::u16string(u"a"), std::u16string(u"b"), std::u16string(u"c"), true});
            },
            {"argument 4 of 4", "0x80020005"});
    });
    runner.run("a wrong number of arguments raises SdkError", [] {
        ComDispatchBackend backend;
        // The server counts the arguments before looking at them, so no argument position is
        // expected in the message.
        expectSdkError([&] { backend.invoke("DefinirPortaComunicacao", {}); },
                       {"DefinirPortaComunicacao", "0x8002000E"});
    });
    runner.run("the object keeps working after a failed call", [] {
        ComDispatchBackend backend;
        // The failure stays programmed for EnviarEmpregador, so the check after it has to use
        // another method.
        script(backend, u"EnviarEmpregador", u"FALHA", u"80004005");
        const std::int32_t before = instanceOf(backend);
        expectSdkError([&] { backend.EnviarEmpregador(); }, {"0x80004005"});
        expect(backend.DefinirPortaComunicacao(3570) == 0, "the next call failed");
        // A changed number would mean that the backend dropped its object after the error and
        // created a new one, losing whatever the old one held.
        expect(instanceOf(backend) == before, "the object was replaced after a failure");
    });
    runner.run("an object without the component's interface raises SdkError", [] {
        // The server reads the variable in the constructor of the object, which the backend
        // creates on its first call. It must therefore be set before that call.
        SetEnvironmentVariableW(L"TOPDATA_TESTCOM_SEM_INTERFACE", L"1");
        // Clears the variable even when a check throws. Otherwise the objects of the later cases
        // would also lack the component's interface.
        struct Restore {
            ~Restore() { SetEnvironmentVariableW(L"TOPDATA_TESTCOM_SEM_INTERFACE", nullptr); }
        } restore;
        ComDispatchBackend backend;
        expectSdkError([&] { backend.LerNumSerieRep(); },
                       {"LerNumSerieRep", "InnerRepPlusInterface", topdata::kInnerRepPlusIid, "0x80004002"});
    });
}

void bindingCases(Runner& runner)
{
    runner.run("a method name is looked up once", [] {
        ComDispatchBackend backend;
        // This call needs a lookup of its own, counted before the number is read. With cached
        // names `before` is 1 and `after` is 2, a difference of 1. Without a cache the three reads
        // and the second count would add four.
        const std::int32_t before = std::get<std::int32_t>(backend.invoke("ContarBuscasNome", {}));
        for (int i = 0; i < 3; ++i)
            backend.LerVersaoFirmware();
        const std::int32_t after = std::get<std::int32_t>(backend.invoke("ContarBuscasNome", {}));
        expect(after - before == 1, std::to_string(after - before) + " lookups for three calls");
    });
    runner.run("the object is created on the first call and released with the backend", [] {
        {
            // `idle` makes no call, so the check after it shows that construction alone creates
            // nothing. It also needs the earlier cases to have released their objects.
            ComDispatchBackend idle;
            expect(serverCanUnload() == S_OK, "an object exists before any call");
            ComDispatchBackend used;
            used.SolicitarInformacoesRep();
            // S_FALSE means that the server still counts a living object, the one held by `used`.
            expect(serverCanUnload() == S_FALSE, "no object is held after a call");
        }
        // Must stay outside the inner block, whose end destroys both backends.
        expect(serverCanUnload() == S_OK, "an object is still alive after the backends were destroyed");
    });
    runner.run("each backend creates its own object when none is running", [] {
        ComDispatchBackend a;
        ComDispatchBackend b;
        // Both backends are alive at this point, and the server gives every object a number of its
        // own.
        expect(instanceOf(a) != instanceOf(b), "two backends share one object");
    });
    runner.run("an object in the running-object table is used first", [] {
        // This case calls COM directly before any backend exists, so it has to enter an apartment
        // itself. S_FALSE also counts as success and needs its own CoUninitialize.
        const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        expect(SUCCEEDED(init), "CoInitializeEx failed");
        // Declared after the check, so a failed CoInitializeEx is not balanced by mistake. Being
        // the first guard it is destroyed last, after the backends and the registration are gone.
        struct Uninit {
            ~Uninit() { CoUninitialize(); }
        } uninit;

        CLSID clsid{};
        // The CLSID is kept as narrow text and widened char by char; the zero-filled buffer
        // supplies the terminator.
        wchar_t text[64] = {};
        for (int i = 0; topdata::kInnerRepPlusClsid[i]; ++i)
            text[i] = static_cast<wchar_t>(topdata::kInnerRepPlusClsid[i]);
        expect(SUCCEEDED(CLSIDFromString(text, &clsid)), "bad CLSID");
        IUnknown* running = nullptr;
        expect(SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                          reinterpret_cast<void**>(&running))),
               "the test server could not be created directly");
        // Revoked on every way out: an object left in the table would be found by the later cases,
        // from threads whose calls into this blocked apartment could never be answered.
        struct Registration {
            DWORD cookie = 0;
            bool active = false;
            // Clearing `active` makes a second call do nothing, so the explicit revoke further
            // down and the destructor do not both remove the entry.
            void revoke()
            {
                if (active)
                    RevokeActiveObject(cookie, nullptr);
                active = false;
            }
            ~Registration() { revoke(); }
        } registration;
        // ACTIVEOBJECT_STRONG makes the table hold a reference of its own. That is why the local
        // one can be released next, before the result is checked, and is not leaked on failure.
        const HRESULT hr = RegisterActiveObject(running, clsid, ACTIVEOBJECT_STRONG, &registration.cookie);
        running->Release();
        expect(SUCCEEDED(hr), "RegisterActiveObject failed with " + hex(hr));
        // Set only after the check, so a registration that failed is not revoked.
        registration.active = true;

        std::int32_t shared = 0;
        {
            ComDispatchBackend a;
            ComDispatchBackend b;
            // Programmed through one backend and read through the other further down: the text
            // "ativo" can only arrive if both talk to the same object.
            script(a, u"LerNumSerieRep", u"BSTR", u"ativo");
            shared = instanceOf(a);
            expect(instanceOf(b) == shared, "two backends did not both take the running object");
            expect(b.LerNumSerieRep() == u"ativo", "the second backend sees another object");
            // Clocks worked on side by side: a backend that must own its object never takes it.
            ComDispatchBackend proprio(ComDispatchBackend::Objeto::Proprio);
            expect(instanceOf(proprio) != shared, "a backend of its own took the running object");
        }
        // Revoked by hand here because the destructor would run too late for the check that
        // follows.
        registration.revoke();
        ComDispatchBackend after;
        // `after` finds nothing in the table and has to create an object, which gets a new number.
        expect(instanceOf(after) != shared, "the revoked object was still used");
    });
}

void threadCases(Runner& runner)
{
    runner.run("a thread without COM gets a single-threaded apartment", [] {
        // An exception that leaves a thread's function ends the process, and Runner::run could not
        // catch it on this thread. The worker therefore stores text, which is checked after the
        // join.
        std::string failure;
        std::thread worker([&] {
            try {
                ComDispatchBackend backend;
                backend.DefinirPortaComunicacao(3001);
                if (lastCall(backend) != u"DefinirPortaComunicacao(I4:3001)")
                    failure = "the call on the worker thread was not recorded";
                // Asking again for a single-threaded apartment only counts up: the thread is in one.
                const HRESULT again = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
                // S_FALSE means already initialised in the same mode. S_OK would mean that the
                // backend had not initialised COM on this thread, and RPC_E_CHANGED_MODE that it
                // had chosen the multithreaded apartment.
                if (again != S_FALSE)
                    failure =
                        "the thread is not in a single-threaded apartment (CoInitializeEx gave " + hex(again) + ")";
                // S_FALSE needs its CoUninitialize too, while the refusal RPC_E_CHANGED_MODE must
                // not get one.
                if (SUCCEEDED(again))
                    CoUninitialize();
            } catch (const std::exception& e) {
                failure = e.what();
            }
        });
        worker.join();
        expect(failure.empty(), failure);
    });
    runner.run("a call from another thread than the object's raises SdkError", [] {
        ComDispatchBackend backend;
        // The first call ties the object to this thread, and only then does a call from another
        // one count as foreign.
        backend.SolicitarInformacoesRep();
        std::string message;
        std::thread other([&] {
            try {
                backend.SolicitarInformacoesRep();
            } catch (const SdkError& e) {
                message = e.what();
            }
        });
        other.join();
        // If the other thread raised nothing, `message` is still empty and this check fails as
        // well.
        expect(message.find("another thread") != std::string::npos, "got \"" + message + "\"");
        expect(backend.SolicitarInformacoesRep() == 0, "the owning thread can no longer call");
    });
    runner.run("several sessions at once, each object in its own thread's apartment", [] {
        // As the utility works on several clocks side by side: one thread per clock, each with a
        // component object of its own, all calling at the same time.
        constexpr int kSessoes = 4;
        constexpr int kChamadas = 200;
        // Sized before the threads start, so no element moves. Each session writes its own index
        // only, and the results are read after the joins, so no lock is needed.
        std::vector<std::string> failures(kSessoes);
        // The server numbers its objects from 1, so -1 stands for no object.
        std::vector<std::int32_t> instances(kSessoes, -1);
        std::vector<DWORD> threadIds(kSessoes, 0);
        std::atomic<int> ready{0};
        std::vector<std::thread> sessions;
        for (int i = 0; i < kSessoes; ++i) {
            sessions.emplace_back([&, i] {
                try {
                    ComDispatchBackend backend;
                    instances[i] = instanceOf(backend);
                    // Stored before the session reports ready. All the threads are then alive at
                    // once, so the system cannot have reused an id among them.
                    threadIds[i] = GetCurrentThreadId();
                    ++ready;
                    while (ready < kSessoes)
                        std::this_thread::yield(); // every session has its object before any calls on
                    for (int n = 0; n < kChamadas; ++n) {
                        // Gives every session a range of its own: session 0 uses 3000 to 3199,
                        // session 1 uses 4000 to 4199. A port seen in the wrong session can thus
                        // be recognised.
                        const int porta = 3000 + i * 1000 + n;
                        backend.DefinirPortaComunicacao(porta);
                        const std::string digits = std::to_string(porta);
                        const std::u16string expected =
                            u"DefinirPortaComunicacao(I4:" + std::u16string(digits.begin(), digits.end()) + u")";
                        // The record belongs to the object. If two sessions shared one, a call of
                        // the other could replace it between these two lines.
                        if (lastCall(backend) != expected) {
                            failures[i] = "call " + std::to_string(n) + " was not this session's own";
                            return;
                        }
                    }
                    const HRESULT again = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
                    if (again != S_FALSE)
                        failures[i] = "not in a single-threaded apartment (CoInitializeEx gave " + hex(again) + ")";
                    if (SUCCEEDED(again))
                        CoUninitialize();
                } catch (const std::exception& e) {
                    failures[i] = e.what();
                    // A session that fails before its object exists must still count itself, or
                    // the others would wait for ever. If it had already counted, the total exceeds
                    // kSessoes, which the `<` of the wait allows.
                    ++ready;
                }
            });
        }
        // All threads are joined before the first check. A CaseFailed thrown past a thread still
        // joinable would end the process.
        for (std::thread& t : sessions)
            t.join();
        for (int i = 0; i < kSessoes; ++i)
            expect(failures[i].empty(), "session " + std::to_string(i) + ": " + failures[i]);
        for (int i = 0; i < kSessoes; ++i)
            for (int j = i + 1; j < kSessoes; ++j) {
                expect(instances[i] != instances[j], "two sessions shared one component object");
                expect(threadIds[i] != threadIds[j], "two sessions ran on one thread");
            }
        // The backends lived inside the thread functions, so their objects must be gone once the
        // threads are joined.
        expect(serverCanUnload() == S_OK, "an object of a finished session was not released");
    });
}

void registeredCases(Runner& runner)
{
    // These cases run first and load the server DLL, which serverCanUnload in the later groups
    // expects to find.
    argumentCases(runner);
    resultCases(runner);
    errorCases(runner);
    bindingCases(runner);
    threadCases(runner);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    Runner runner;
    if (mode == "sem-registro")
        notRegisteredCases(runner);
    else if (mode == "registrado")
        registeredCases(runner);
    else {
        std::fprintf(stderr, "usage: %s sem-registro|registrado\n", argc > 0 ? argv[0] : "combackend_wine_test");
        // Distinct from the 1 that finish() gives for failed cases, so a wrong call can be told
        // from a failed run.
        return 2;
    }
    return runner.finish();
}
