#include "ui/Bina.h"

#include "platform/ole/buffer_token.h"
#include "platform/ole/variant.h"
#include "platform/vcl/guard.h"
#include "platform/vcl/int_conversion.h"
#include "platform/vcl/long_time_format.h"
#include "platform/vcl/message_box.h"
#include "platform/vcl/shell.h"
#include "telephony/quirofoneLib_TLB.h"
#include "ui/auto_size_label.h"
#include "ui_Bina.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <algorithm>
#include <span>
#include <string>

TForm1* Form1 = nullptr;
vcl::AnsiString UltimoNumero;
std::int32_t TipoDeteccao = 0;
std::array<char, 256> BufErro{};

namespace {

// Log texts are 8-bit text in the code page: the window's own texts with accents are converted
// into it (plain ASCII is the same in every code page).

// The stored description gives every font as 8 points; the window is laid out in pixels for
// fonts 11 pixels high, whatever the screen's resolution.
constexpr int kFontPixelSize = 11;

} // namespace

// Outside any namespace: the resource's initialiser is a global function.
static void initResources() {
    Q_INIT_RESOURCE(bina);
}

TForm1::TForm1(QWidget* parent)
    : QWidget(parent) {
    // As the application creates its forms: the global names the window while it is built.
    Form1 = this;
    try {
        initResources();
        Ui::TForm1 ui;
        ui.setupUi(this);
        Panel1 = ui.Panel1;
        Panel2 = ui.Panel2;
        btnInicia = ui.btnInicia;
        Label1 = ui.Label1;
        lblNumPortas = ui.lblNumPortas;
        btnFinaliza = ui.btnFinaliza;
        GroupBox1 = ui.GroupBox1;
        lblTwist1 = ui.lblTwist1;
        txtTwist1 = ui.txtTwist1;
        lblTwist2 = ui.lblTwist2;
        txtTwist2 = ui.txtTwist2;
        optDTMF = ui.optDTMF;
        optMFP = ui.optMFP;
        memLog = ui.memLog;
        btnLimpa = ui.btnLimpa;
        Label3 = ui.Label3;
        btnExibe = ui.btnExibe;
        Label4 = ui.Label4;
        btnAplica = ui.btnAplica;
        txtPorta = ui.txtPorta;
        btnAtende = ui.btnAtende;
        btnDesliga = ui.btnDesliga;
        Label2 = ui.Label2;
        txtLimiarSilencio = ui.txtLimiarSilencio;
        LeiaMe = ui.LeiaMe;
        Qfon = ui.Qfon;
        Image1 = ui.Image1;
        ckHabilitaFSK = ui.ckHabilitaFSK;
    } catch (...) {
        Form1 = nullptr;
        throw;
    }
    usePixelFonts();
    loadPicture();
    move(kOuterPosition);
    keepCheckedRadioAsTabStop();
    bindHandlers();
}

TForm1::~TForm1() {
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::usePixelFonts() {
    const auto toPixels = [](QWidget* w) {
        if (!w->testAttribute(Qt::WA_SetFont))
            return;
        QFont f = w->font();
        f.setPixelSize(kFontPixelSize);
        w->setFont(f);
    };
    toPixels(this);
    for (QWidget* child : findChildren<QWidget*>())
        toPixels(child);
}

// The logo is drawn as stored, from the top left, with the colour of its bottom-left pixel
// left out.
void TForm1::loadPicture() {
    const QImage logo(QStringLiteral(":/bina/logo.bmp"));
    if (logo.isNull())
        return;
    const QRgb key = logo.pixel(0, logo.height() - 1);
    QImage shown = logo.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < shown.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(shown.scanLine(y));
        for (int x = 0; x < shown.width(); ++x)
            if ((line[x] & RGB_MASK) == (key & RGB_MASK))
                line[x] = 0;
    }
    Image1->setPixmap(QPixmap::fromImage(shown));
}

// As in the platform's radio groups, Tab reaches the group at its checked button only: the
// others keep their place in the tab order but are no tab stops while unchecked. (Qt alone makes
// every button of a group a tab stop until one gets focus, so Shift+Tab from the log would land
// on the unchecked one.)
void TForm1::keepCheckedRadioAsTabStop() {
    for (QRadioButton* button : {optDTMF, optMFP}) {
        const auto follow = [button](bool checked) {
            button->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
        };
        follow(button->isChecked());
        connect(button, &QAbstractButton::toggled, button, follow);
    }
}

void TForm1::bindClick(QAbstractButton* button, void (TForm1::*handler)(QObject*)) {
    connect(button, &QAbstractButton::clicked, this,
            [this, button, handler] { vcl::guarded([&] { (this->*handler)(button); }); });
}

void TForm1::bindHandlers() {
    bindClick(btnInicia, &TForm1::btnIniciaClick);
    bindClick(btnFinaliza, &TForm1::btnFinalizaClick);
    bindClick(btnAplica, &TForm1::btnAplicaClick);
    bindClick(btnLimpa, &TForm1::btnLimpaClick);
    bindClick(btnExibe, &TForm1::btnExibeClick);
    bindClick(btnAtende, &TForm1::btnAtendeClick);
    bindClick(btnDesliga, &TForm1::btnDesligaClick);
    bindClick(LeiaMe, &TForm1::LeiaMeClick);
    // The check box's handler runs on every change of state, not only on the operator's click.
    connect(ckHabilitaFSK, &QCheckBox::toggled, this,
            [this] { vcl::guarded([this] { ckHabilitaFSKClick(ckHabilitaFSK); }); });
    Qfon->OnRingDetected = [this](Tquirofone* sender, std::int16_t port) {
        vcl::guarded([&] { QfonRingDetected(sender, port); });
    };
    Qfon->OnCallerID = [this](Tquirofone* sender, std::int16_t port, const QString& number) {
        vcl::guarded([&] { QfonCallerID(sender, port, number); });
    };
}

void TForm1::setTimeSource(TimeSource source) {
    timeSource_ = std::move(source);
}

std::int32_t TForm1::port() const {
    return vcl::StrToInt(txtPorta->text());
}

// ---------------------------------------------------------------------------------------------
// The window's own events.

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitFrame();
    // Restoring from the task bar is not a new show.
    if (!event->spontaneous())
        vcl::guarded([this] { FormShow(this); });
}

void TForm1::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    bool ran = false;
    vcl::guarded([&] {
        FormCloseQuery(this, canClose);
        ran = true;
    });
    // A failure in the handler keeps the window open; the next attempt runs it again.
    if (ran && canClose)
        event->accept();
    else
        event->ignore();
}

// Where a window manager frames the window, the frame is part of its designed outer size.
void TForm1::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    fitFrame();
}

void TForm1::fitFrame() {
    if (frameFitted_ || !isWindow() || !isVisible())
        return;
    const int frameWidth = frameGeometry().width() - geometry().width();
    const int frameHeight = frameGeometry().height() - geometry().height();
    if (frameWidth == 0 && frameHeight == 0)
        return;
    frameFitted_ = true;
    resize(kOuterSize.width() - frameWidth, kOuterSize.height() - frameHeight);
}

// ---------------------------------------------------------------------------------------------
// Start-up, the log and the read-me.

void TForm1::FormShow(QObject* /*Sender*/) {
    txtPorta->setText(QStringLiteral("1"));
    btnFinaliza->setEnabled(false);
    btnAplica->setEnabled(false);
    btnExibe->setEnabled(false);

    std::array<char, ole::kTextBufferSize> version{};
    const auto query = [&](int which) {
        version.fill('\0');
        const ole::BufferToken token{std::span<char>(version)};
        return Qfon->GetVersion(token.value(), which);
    };
    if (query(0) == 0)
        GeraLog(0, vcl::toAnsi(u"Versão DLL -> ") + ole::readText(version));
    else
        GeraLog(0, vcl::toAnsi(u"Versão DLL -> Falha"));
    if (query(1) == 0)
        GeraLog(0, vcl::toAnsi(u"Versão OCX -> ") + ole::readText(version));
    else
        GeraLog(0, vcl::toAnsi(u"Versão OCX -> Falha"));
}

void TForm1::GeraLog(std::int32_t Port, const vcl::AnsiString& Msg) {
    try {
        const QTime now = timeSource_ ? timeSource_() : QTime::currentTime();
        // Appended piece by piece: `"<" + temporary` makes GCC 12 warn, optimising, of an
        // overlapping copy that cannot happen.
        vcl::AnsiString line = "<";
        line += vcl::toAnsi(vcl::LongTimeString(now));
        line += '>';
        line += std::to_string(Port);
        line += " -> ";
        line += Msg;
        memLog->appendPlainText(vcl::fromAnsi(line));
    } catch (...) {
        vcl::ShowMessageBox(QStringLiteral("GeraLog"), QStringLiteral("Except"),
                            vcl::MessageIcon::None);
    }
}

void TForm1::btnLimpaClick(QObject* /*Sender*/) {
    memLog->clear();
}

void TForm1::LeiaMeClick(QObject* /*Sender*/) {
    vcl::ShellOpen(QCoreApplication::applicationDirPath() + QStringLiteral("/Leiame.txt"));
}

// ---------------------------------------------------------------------------------------------
// Library start and stop.

void TForm1::btnIniciaClick(QObject* /*Sender*/) {
    const std::int16_t code = Qfon->StartLibrary();
    {
        const ole::BufferToken token{std::span<char>(BufErro)};
        Qfon->GetErrorDescription(code, ole::Variant::i4(token.value()));
    }
    if (code == 0) {
        GeraLog(port(), "Placa inicializada com sucesso");
        btnFinaliza->setEnabled(true);
        btnInicia->setEnabled(false);
        btnAplica->setEnabled(true);
        btnExibe->setEnabled(true);
    } else {
        const std::int32_t p = port();
        GeraLog(p, vcl::toAnsi(u"Erro na Inicialização. Código : ") + std::to_string(code) + " (" +
                       ole::readText(BufErro) + ") ");
    }
    lblNumPortas->setText(QString::number(Qfon->GetPortsCount()));
    txtTwist1->setText(QStringLiteral("10"));
    txtTwist2->setText(QStringLiteral("0"));
    txtLimiarSilencio->setText(QStringLiteral("-30"));
    Form1->btnAplicaClick(Form1);
}

void TForm1::btnFinalizaClick(QObject* /*Sender*/) {
    Qfon->IdleAbort(port());
    GeraLog(port(), "Finalizou IdleAbort...");
    if (Qfon->ShutdownLibrary() == 0) {
        GeraLog(port(), "Placa finalizada com sucesso");
        btnFinaliza->setEnabled(false);
        btnInicia->setEnabled(true);
    } else {
        vcl::ShowMessageBox(QStringLiteral("Erro na finalização. Recomenda-se reiniciar o micro."),
                            QStringLiteral("Exemplo de Bina - Erro"), vcl::MessageIcon::None);
    }
}

void TForm1::FormCloseQuery(QObject* /*Sender*/, bool& /*CanClose*/) {
    if (!Qfon->DriverEnabled())
        return;
    const std::int16_t count = Qfon->GetPortsCount();
    for (int p = 1; p <= count; ++p)
        Qfon->HangUp(p);
    Qfon->ShutdownLibrary();
}

// ---------------------------------------------------------------------------------------------
// Detection settings and monitoring. Every box is converted where its step uses it, the port
// afresh at each step.

void TForm1::btnAplicaClick(QObject* /*Sender*/) {
    const std::int32_t threshold = vcl::StrToInt(txtLimiarSilencio->text());
    Qfon->SetSilenceThreshold(port(), threshold);

    const std::int32_t twist2 = vcl::StrToInt(txtTwist2->text());
    const std::int32_t twist1 = vcl::StrToInt(txtTwist1->text());
    Qfon->SetTwist(port(), twist1, twist2);

    GeraLog(port(), "TWIST 1 : " + vcl::toAnsi(txtTwist1->text()) +
                        " TWIST 2 : " + vcl::toAnsi(txtTwist2->text()) +
                        " Limiar: " + vcl::toAnsi(txtLimiarSilencio->text()));

    TipoDeteccao = optDTMF->isChecked() ? 0 : 1;
    const std::int16_t code = Qfon->IdleSettings(port(), true, 2, 1000, true, true, TipoDeteccao,
                                                 1000, 20, QStringLiteral("@"));
    if (code != 0)
        GeraLog(port(), "Erro ao setar propriedades -IdleSettings");
    else
        GeraLog(port(),
                "Propriedades setadas com sucesso -IdleSettings " + std::to_string(TipoDeteccao));

    const std::int16_t ret = Qfon->IdleStart(port());
    if (ret != 0)
        GeraLog(port(), vcl::toAnsi(u"Erro ao iniciar a monitoração - ret=") + std::to_string(ret));
    else
        GeraLog(port(), vcl::toAnsi(u"Monitoração iniciada com sucesso"));
}

void TForm1::ckHabilitaFSKClick(QObject* /*Sender*/) {
    const int on = ckHabilitaFSK->isChecked() ? 1 : 0;
    const std::int16_t count = Qfon->GetPortsCount();
    for (int p = 1; p <= count; ++p)
        Qfon->SetFSKDetection(p, on, 0);
}

// ---------------------------------------------------------------------------------------------
// Line events and call control.

void TForm1::QfonRingDetected(Tquirofone* /*ASender*/, std::int16_t Port) {
    GeraLog(Port, "Ring.....");
}

void TForm1::QfonCallerID(Tquirofone* /*ASender*/, std::int16_t Port, const QString& Number) {
    const vcl::AnsiString name = vcl::toAnsi(Qfon->GetCallerName(Port));
    UltimoNumero = vcl::toAnsi(Number);
    QString text = QStringLiteral("Número Identificado: ") + Number;
    if (name != " ")
        text += QStringLiteral(" - Nome:") + vcl::fromAnsi(name);
    GeraLog(Port, vcl::toAnsi(text));
}

void TForm1::btnExibeClick(QObject* /*Sender*/) {
    GeraLog(port(), vcl::toAnsi(u"NÚMERO: ") + UltimoNumero);
}

void TForm1::btnAtendeClick(QObject* /*Sender*/) {
    Qfon->Pickup(port(), 100);
    GeraLog(port(), "Atendeu.....");
}

void TForm1::btnDesligaClick(QObject* /*Sender*/) {
    Qfon->HangUp(port());
    GeraLog(port(), "Desligou.....");
}
