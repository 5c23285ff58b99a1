#pragma once

#include "platform/vcl/ansi_string.h"

#include <QTime>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

class AutoSizeLabel;
class QAbstractButton;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class Tquirofone;

// The program's one window: starts and stops the telephony library, sets tone detection for a
// port, and logs every ring and every identified caller.
//
// Built from Bina.ui, whose geometry is absolute pixels (no layouts). Notes on how the stored
// description maps onto Qt:
// - Fonts are stored as 8 points and set to 11 pixels after setupUi, so the pixel layout holds
//   at any screen resolution; missing families are substituted by fontconfig.
// - The two twist hints live in a dynamic property "hint", not in toolTip: nothing switches
//   hints on, so they are kept but never shown.
// - The designed 554 x 319 is the outer size. Where the platform frames the window (a window
//   manager, or the offscreen platform's own margins) the client area is shrunk once the frame
//   is known, so the frame comes out at that size; with no frame the client area is that size.
// - Every button is autoDefault, so that Enter and the keypad's Enter click the focused button
//   (as Space does), and the focused button shows as the default one, as on that platform.
// - FormShow runs from every non-spontaneous show event (not from restoring a minimised window);
//   the control's window is created by the caller before show(), so an activation failure is
//   raised outside Qt.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    QFrame* Panel1 = nullptr;
    QFrame* Panel2 = nullptr;
    QPushButton* btnInicia = nullptr;
    AutoSizeLabel* Label1 = nullptr;
    AutoSizeLabel* lblNumPortas = nullptr;
    QPushButton* btnFinaliza = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    AutoSizeLabel* lblTwist1 = nullptr;
    QLineEdit* txtTwist1 = nullptr;
    AutoSizeLabel* lblTwist2 = nullptr;
    QLineEdit* txtTwist2 = nullptr;
    QRadioButton* optDTMF = nullptr;
    QRadioButton* optMFP = nullptr;
    QPlainTextEdit* memLog = nullptr;
    QPushButton* btnLimpa = nullptr;
    AutoSizeLabel* Label3 = nullptr;
    QPushButton* btnExibe = nullptr;
    AutoSizeLabel* Label4 = nullptr;
    QPushButton* btnAplica = nullptr;
    QLineEdit* txtPorta = nullptr;
    QPushButton* btnAtende = nullptr;
    QPushButton* btnDesliga = nullptr;
    AutoSizeLabel* Label2 = nullptr;
    QLineEdit* txtLimiarSilencio = nullptr;
    QPushButton* LeiaMe = nullptr;
    Tquirofone* Qfon = nullptr;
    QLabel* Image1 = nullptr;
    QCheckBox* ckHabilitaFSK = nullptr;

    // Builds the window from its stored description, which creates the telephony control:
    // throws the platform's OLE error when the control cannot be created. Becomes Form1.
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Handlers, bound to their controls; Qt reaches them only through vcl::guarded.
    void FormShow(QObject* Sender);
    void FormCloseQuery(QObject* Sender, bool& CanClose);
    void btnIniciaClick(QObject* Sender);
    void btnFinalizaClick(QObject* Sender);
    void btnAplicaClick(QObject* Sender);
    void ckHabilitaFSKClick(QObject* Sender);
    void btnLimpaClick(QObject* Sender);
    void btnExibeClick(QObject* Sender);
    void btnAtendeClick(QObject* Sender);
    void btnDesligaClick(QObject* Sender);
    void LeiaMeClick(QObject* Sender);
    void QfonRingDetected(Tquirofone* ASender, std::int16_t Port);
    void QfonCallerID(Tquirofone* ASender, std::int16_t Port, const QString& Number);

    // Appends "<time>port -> message" to the log; never fails towards its caller.
    void GeraLog(std::int32_t Port, const vcl::AnsiString& Msg);

    // Where GeraLog takes the time of day from; tests fix it. An empty function restores the
    // system clock.
    using TimeSource = std::function<QTime()>;
    void setTimeSource(TimeSource source);

    // The outer size and place the window is designed for.
    static constexpr QSize kOuterSize{554, 319};
    static constexpr QPoint kOuterPosition{174, 195};

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    std::int32_t port() const;
    void bindHandlers();
    void keepCheckedRadioAsTabStop();
    void bindClick(QAbstractButton* button, void (TForm1::*handler)(QObject*));
    void usePixelFonts();
    void loadPicture();
    void fitFrame();

    TimeSource timeSource_;
    bool frameFitted_ = false;
};

// The module's state: the window, the last caller's number, the tone type of the last apply
// (0 DTMF, 1 MFP) and the buffer that receives the description of the last start result.
extern TForm1* Form1;
extern vcl::AnsiString UltimoNumero;
extern std::int32_t TipoDeteccao;
extern std::array<char, 256> BufErro;
