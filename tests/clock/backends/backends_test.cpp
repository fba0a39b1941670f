// Choosing the backend of the clock component by name.

#include "clock/backends/backends.h"

#include <gtest/gtest.h>

using namespace topdata;

#ifndef _WIN32
// The factory and wrapper are built outside the try, so the error has to come from the first
// method call. The three spellings cover upper case, mixed case and surrounding blanks.
TEST(SdkBackends, ComBackendOutsideWindowsRaisesSdkErrorThroughTheWrapper)
{
    for (const char* name : {"com", "COM", " Com "}) {
        TInnerRepPlusSDK sdk(makeSdkBackendFactory({QString::fromLatin1(name), 1000}));
        try {
            sdk.DefinirPortaComunicacao(3000);
            ADD_FAILURE() << "no error for backend " << name;
        } catch (const SdkError& e) {
            // The search is case-sensitive: "COM" must also yield a message with lower-case "com"
            // in it.
            EXPECT_NE(std::string(e.what()).find("com"), std::string::npos) << e.what();
        }
        EXPECT_THROW(sdk.SolicitarInformacoesRep(), SdkError) << "every later call fails the same way";
    }
}

TEST(SdkBackends, DefaultIsTheEmulatorOutsideWindows)
{
    EXPECT_EQ(defaultSdkBackend(), QStringLiteral("emulador"));
}
#endif

TEST(SdkBackends, UnknownNameRaisesSdkErrorNamingIt)
{
    // Building the wrapper with an unknown name must not throw, since nothing here would catch it.
    TInnerRepPlusSDK sdk(makeSdkBackendFactory({QStringLiteral("topdata-usb"), 1000}));
    try {
        sdk.SolicitarInformacoesRep();
        ADD_FAILURE() << "no error for an unknown backend";
    } catch (const SdkError& e) {
        EXPECT_NE(std::string(e.what()).find("topdata-usb"), std::string::npos) << e.what();
    }
}

TEST(SdkBackends, EmulatorByAnyCaseIsCreatedWithoutAClock)
{
    // Creating the backend never fails; with nothing listening the request answers "Erro".
    for (const char* name : {"emulador", "Emulador", "EMULADOR"}) {
        TInnerRepPlusSDK sdk(makeSdkBackendFactory({QString::fromLatin1(name), 500}));
        // Setting the port answers 0 without needing a clock. The parameters call is the first to
        // report kSdkErro, as a return value and not as an exception.
        EXPECT_EQ(sdk.DefinirPortaComunicacao(1), 0) << name;
        EXPECT_EQ(sdk.DefinirParametrosComunicacao(u"52998224725", u"127.0.0.1", u"", 0), kSdkErro) << name;
        EXPECT_EQ(sdk.SolicitarInformacoesRep(), kSdkErro) << name;
    }
}

#ifndef _WIN32
TEST(SdkBackends, EmptyNameMeansTheDefault)
{
    // A returned kSdkErro tells the emulator backend apart from the COM one, which raises SdkError
    // outside Windows.
    TInnerRepPlusSDK sdk(makeSdkBackendFactory({QString(), 500}));
    EXPECT_EQ(sdk.SolicitarInformacoesRep(), kSdkErro) << "the emulator backend, with no address set";
}
#endif
