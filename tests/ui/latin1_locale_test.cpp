// The window in a locale whose code page is Latin-1: its own texts keep their accents, and a
// character of a caller's that Latin-1 lacks becomes its closest equivalent, or '?'.

#include "compiled_locales.h"
#include "window_fixture.h"

#include <QPushButton>
#include <cstdlib>

namespace {

class Latin1LocaleTest : public WindowTest {
protected:
    static void SetUpTestSuite() {
        // The locale is compiled once for the whole suite, and both tests share the pointer until
        // TearDownTestSuite deletes it.
        locales = new CompiledLocales({characterSetLocale("latin1", "ISO-8859-1")});
    }
    static void TearDownTestSuite() {
        delete locales;
        locales = nullptr;
    }
    void SetUp() override {
        WindowTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so a locale that did not
        // compile is reported here and not as wrong accents further on.
        ASSERT_EQ(locales->error(), "");
        // The test bodies bring up the window, so the variable is already in place when the window
        // is created.
        setenv("LC_CTYPE", "latin1", 1);
    }
    static inline CompiledLocales* locales = nullptr;
};

TEST_F(Latin1LocaleTest, TheWindowsOwnTextsAndTheControlsKeepTheirAccents) {
    // The control writes its texts in the same code page.
    board.writesText(dispid::GetVersion, 0, "Vers\xe3o 4.0 da placa");
    board.returns(dispid::StartLibrary, 5);
    // The bytes are Latin-1: \xe7 is ç, \xe3 is ã and \xe1 is á. A hex escape takes in every hex
    // digit after it, so it matters that the letters that follow, 'o' and 'l', are not hex digits.
    board.writesText(dispid::GetErrorDescription, 1, "Configura\xe7\xe3o inv\xe1lida");
    // The first IdleStart answers 3 and the one after the change below answers 0, so one run logs
    // both the failure and the success text of the monitoring.
    board.returns(dispid::IdleStart, 3);
    showWindow();
    window->btnInicia->click();
    board.returns(dispid::IdleStart, 0);
    // A click on a disabled button does nothing, so each button is enabled first, whatever the
    // start left behind.
    window->btnAplica->setEnabled(true);
    window->btnAplica->click();
    window->btnExibe->setEnabled(true);
    window->btnExibe->click();

    EXPECT_EQ(logLines(), QStringList({
                              line(0, "Versão DLL -> Versão 4.0 da placa"),
                              line(0, "Versão OCX -> Versão 4.0 da placa"),
                              line(1, "Erro na Inicialização. Código : 5 (Configuração inválida) "),
                              line(1, "TWIST 1 : 10 TWIST 2 : 0 Limiar: -30"),
                              line(1, "Propriedades setadas com sucesso -IdleSettings 0"),
                              line(1, "Erro ao iniciar a monitoração - ret=3"),
                              line(1, "TWIST 1 : 10 TWIST 2 : 0 Limiar: -30"),
                              line(1, "Propriedades setadas com sucesso -IdleSettings 0"),
                              line(1, "Monitoração iniciada com sucesso"),
                              line(1, "NÚMERO: "),
                          }));
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(Latin1LocaleTest, ACallersCharacterOutsideLatin1BecomesItsClosestEquivalentOrAQuestionMark) {
    startLibrary();
    // Æ, ø and ã exist in Latin-1 and stay. The euro sign does not and becomes the three letters
    // EUR, while the two Japanese characters become one '?' each.
    board.returnsText(dispid::GetCallerName, QStringLiteral("João Ærø € 東京"));
    board.control().fire(dispid::OnCallerID, {i2(2), bstr(u"1133東")});
    window->btnExibe->click();
    // The number goes through the same conversion as the name, so the remembered value already
    // holds the '?', and the button repeats it in that form.
    EXPECT_EQ(UltimoNumero, "1133?");
    EXPECT_EQ(logLines(), QStringList({line(2, "Número Identificado: 1133? - Nome:João Ærø EUR ??"),
                                       line(1, "NÚMERO: 1133?")}));
}

} // namespace
