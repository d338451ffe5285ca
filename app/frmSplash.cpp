#include "app/frmSplash.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "app/AppIcon.h"
#include "app/AppServices.h"
#include "app/CaptionColours.h"
#include "app/ModOpenFile.h"
#include "app/ScreenFit.h"

namespace velq {

namespace {

QFont Song9() {
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(9);
    return f;
}

void SetTextColour(QLabel& label, const QColor& colour) {
    QPalette p = label.palette();
    p.setColor(QPalette::WindowText, colour);
    label.setPalette(p);
}

}  // namespace

frmSplash::frmSplash(AppServices& services, std::function<void()> showMain, QWidget* parent)
    : QWidget(parent),
      m_services(services),
      m_showMain(std::move(showMain)),
      m_timer1(*services.timers) {
    setObjectName(QStringLiteral("frmSplash"));
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setWindowIcon(AppIcon());
    setWindowTitle(services.system.AppTitle);
    m_picture = DrawPicture();

    m_timer1.SetInterval(100);
    m_timer1.Ticked().Attach([this] { Timer1_Timer(); });

    m_frame1 = new QGroupBox(tr("版权信息"), this);
    m_frame1->setObjectName(QStringLiteral("Frame1"));
    m_frame1->setGeometry(0, 642, 802, 67);
    m_frame1->setFont(Song9());
    m_frame1->setMouseTracking(true);
    m_frame1->installEventFilter(this);

    m_label1 = new QLabel(m_frame1);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setGeometry(9, 18, 484, 19);
    m_label1->setFont(Song9());

    m_labURL = new QLabel(m_frame1);
    m_labURL->setObjectName(QStringLiteral("labURL"));
    m_labURL->setGeometry(346, 36, 144, 12);
    m_labURL->setFont(Song9());
    m_labURL->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_labURL->setText(services.system.MakerUrl);
    m_labURL->adjustSize();  // sized to its text from its left edge
    m_labURL->setCursor(Qt::PointingHandCursor);
    m_labURL->setMouseTracking(true);
    m_labURL->installEventFilter(this);

    // Load.
    m_label1->setText(tr("VELQ 变送模块调试软件 Vantrel") + QStringLiteral(" ") +
                      QStringLiteral("V1.0"));
    FitToScreen();
}

void frmSplash::FitToScreen() {
    constexpr int kWidth = 801;
    constexpr int kHeight = 712;
    constexpr int kPictureWidth = 800;
    constexpr int kPictureHeight = 641;
    // The frame along the bottom keeps its size, so its texts stay legible;
    // the picture above it shrinks as far as the screen needs.
    constexpr int kBelowPicture = kHeight - kPictureHeight;
    const QRect available = AvailableArea(*this);
    const double scale = std::min({1.0, double(available.width()) / kWidth,
                                   double(available.height() - kBelowPicture) / kPictureHeight});
    const int pictureWidth = std::max(1, int(std::lround(kPictureWidth * scale)));
    const int pictureHeight = std::max(1, int(std::lround(kPictureHeight * scale)));
    const int width = std::min(kWidth, available.width());
    setFixedSize(width, pictureHeight + kBelowPicture);
    m_pictureRect = QRect((width - pictureWidth) / 2, 0, pictureWidth, pictureHeight);
    m_frame1->setGeometry(0, pictureHeight + 1, width + 1, 67);
    m_shownPicture = scale < 1.0 ? m_picture.scaled(m_pictureRect.size(), Qt::KeepAspectRatio,
                                                    Qt::SmoothTransformation)
                                 : m_picture;
    move(available.center() - rect().center());
}

frmSplash::~frmSplash() = default;

void frmSplash::Form_Activate() {
    m_timer1.SetEnabled(MainPending());
}

void frmSplash::Timer1_Timer() {
    ++m_splashTicks;
    if (m_splashTicks == 15) {
        ShowMainOnce();
    } else if (m_splashTicks == 20) {
        m_timer1.SetEnabled(false);
        m_splashTicks = 0;
        close();
    }
}

void frmSplash::ShowMainOnce() {
    if (m_mainShown)
        return;
    m_mainShown = true;
    // The main window's load may hold a modal box while our timer goes on;
    // closing the splash then would leave no window and end the program, so a
    // close that falls due meanwhile waits until the main window is up.
    m_inShowMain = true;
    if (m_showMain)
        m_showMain();
    m_inShowMain = false;
    if (m_closeAfterShow)
        close();
}

void frmSplash::Form_Click() {
    m_timer1.SetEnabled(false);
    // Skipping the splash must not lose the program: show the main window first.
    ShowMainOnce();
    close();
}

void frmSplash::labURL_Click() {
    ShellOpenDocument(m_services, m_labURL->text(), QString(), SW_SHOWNOACTIVATE);
}

void frmSplash::closeEvent(QCloseEvent* e) {
    // However the splash goes (our own close, or the window system's), the
    // main window comes up first: otherwise no window would remain and the
    // program would run on with nothing on the screen.
    m_timer1.SetEnabled(false);
    if (m_inShowMain) {
        m_closeAfterShow = true;
        e->ignore();
        return;
    }
    ShowMainOnce();
    QWidget::closeEvent(e);
}

bool frmSplash::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate)
        Form_Activate();
    return QWidget::event(e);
}

void frmSplash::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Being shown is the first activation, whether or not the window system
    // hands a frameless window the focus.
    Form_Activate();
}

bool frmSplash::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_labURL) {
        if (e->type() == QEvent::MouseMove) {
            SetTextColour(*m_labURL, ReadableOn(QColor(0, 0, 255), FrameColour()));
            return true;
        }
        if (e->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            labURL_Click();
            return true;
        }
    } else if (watched == m_frame1 && e->type() == QEvent::MouseMove) {
        // Moves over Label1 reach the frame too; only the frame's own area counts.
        const QPoint pos = static_cast<QMouseEvent*>(e)->position().toPoint();
        if (!m_frame1->childAt(pos))
            SetTextColour(*m_labURL, ReadableOn(QColor(0, 0, 0), FrameColour()));
    }
    return QWidget::eventFilter(watched, e);
}

QColor frmSplash::FrameColour() const {
    // Blue and black, unless a dark palette would hide them.
    return m_frame1->palette().color(QPalette::Window);
}

void frmSplash::mouseReleaseEvent(QMouseEvent* e) {
    // Clicks on the frame or its labels arrive here too; only the picture counts.
    if (e->button() == Qt::LeftButton && !m_frame1->geometry().contains(e->position().toPoint())) {
        Form_Click();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

void frmSplash::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    if (m_pictureRect.width() < width()) {
        // The bands beside a shrunk picture continue its sky.
        QLinearGradient sky(0, 0, 0, m_pictureRect.height());
        sky.setColorAt(0, QColor(18, 42, 92));
        sky.setColorAt(1, QColor(6, 14, 36));
        p.fillRect(QRect(0, 0, width(), m_pictureRect.height()), sky);
    }
    p.drawPixmap(m_pictureRect.topLeft(), m_shownPicture);
}

QPixmap frmSplash::DrawPicture() {
    QPixmap pm(800, 641);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, 641);
    sky.setColorAt(0, QColor(18, 42, 92));
    sky.setColorAt(1, QColor(6, 14, 36));
    p.fillRect(pm.rect(), sky);

    // A faint grid, like a drawing sheet.
    p.setPen(QPen(QColor(255, 255, 255, 18), 1));
    for (int x = 0; x < 800; x += 40)
        p.drawLine(x, 0, x, 641);
    for (int y = 0; y < 641; y += 40)
        p.drawLine(0, y, 800, y);

    // Product name.
    QFont title(QStringLiteral("Sans"));
    title.setPixelSize(96);
    title.setBold(true);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    p.setFont(title);
    p.setPen(QColor(240, 246, 255));
    p.drawText(QRect(0, 40, 800, 120), Qt::AlignCenter, QStringLiteral("VELQ"));
    QFont sub(QStringLiteral("宋体"));
    sub.setPixelSize(30);
    p.setFont(sub);
    p.setPen(QColor(150, 190, 255));
    p.drawText(QRect(0, 160, 800, 44), Qt::AlignCenter, tr("变送模块调试软件"));
    QFont small(QStringLiteral("Sans"));
    small.setPixelSize(18);
    p.setFont(small);
    p.drawText(QRect(0, 204, 800, 30), Qt::AlignCenter,
               QStringLiteral("12-channel analog input  ·  Modbus RTU"));

    // The module: a DIN-rail housing with twelve input terminals on top,
    // a channel LED each, and the bus terminals below.
    const QRectF body(190, 270, 420, 300);
    p.setPen(QPen(QColor(200, 210, 225), 2));
    p.setBrush(QColor(70, 78, 92));
    p.drawLine(QPointF(120, 420), QPointF(680, 420));  // rail
    p.drawLine(QPointF(120, 436), QPointF(680, 436));
    p.setBrush(QColor(222, 226, 232));
    p.drawRoundedRect(body, 10, 10);

    const qreal pitch = (body.width() - 40) / 12.0;
    QFont tiny(QStringLiteral("Sans"));
    tiny.setPixelSize(11);
    p.setFont(tiny);
    for (int i = 0; i < 12; ++i) {
        const qreal x = body.left() + 20 + i * pitch;
        // Terminal block with its screw.
        p.setPen(QPen(QColor(40, 60, 40), 1.5));
        p.setBrush(QColor(46, 140, 74));
        p.drawRect(QRectF(x + 2, body.top() - 22, pitch - 4, 34));
        p.setBrush(QColor(190, 196, 200));
        p.drawEllipse(QPointF(x + pitch / 2, body.top() - 8), 8, 8);
        p.drawLine(QPointF(x + pitch / 2 - 5, body.top() - 8),
                   QPointF(x + pitch / 2 + 5, body.top() - 8));
        // Channel LED and number.
        p.setPen(Qt::NoPen);
        p.setBrush(i % 4 == 0 ? QColor(255, 170, 40) : QColor(60, 210, 90));
        p.drawEllipse(QPointF(x + pitch / 2, body.top() + 40), 5, 5);
        p.setPen(QColor(40, 48, 60));
        p.drawText(QRectF(x, body.top() + 50, pitch, 16), Qt::AlignCenter,
                   QStringLiteral("%1").arg(i + 1));
    }

    // Front label.
    const QRectF label(body.left() + 40, body.top() + 90, body.width() - 80, 120);
    p.setPen(QPen(QColor(30, 60, 130), 2));
    p.setBrush(QColor(40, 90, 200));
    p.drawRoundedRect(label, 6, 6);
    QFont mark(QStringLiteral("Sans"));
    mark.setPixelSize(40);
    mark.setBold(true);
    p.setFont(mark);
    p.setPen(Qt::white);
    p.drawText(label.adjusted(0, 8, 0, -50), Qt::AlignCenter, QStringLiteral("VELQ"));
    tiny.setPixelSize(16);
    p.setFont(tiny);
    p.drawText(label.adjusted(0, 64, 0, -12), Qt::AlignCenter,
               QStringLiteral("AI x12   0-10V / 4-20mA   RS-485"));

    // Bus and power terminals below.
    for (int i = 0; i < 4; ++i) {
        const qreal x = body.left() + 130 + i * 40;
        p.setPen(QPen(QColor(40, 60, 40), 1.5));
        p.setBrush(QColor(46, 140, 74));
        p.drawRect(QRectF(x, body.bottom() - 12, 34, 34));
        p.setBrush(QColor(190, 196, 200));
        p.drawEllipse(QPointF(x + 17, body.bottom() + 6), 8, 8);
    }
    p.setPen(QColor(150, 190, 255));
    p.setFont(small);
    p.drawText(QRectF(body.left(), body.bottom() + 26, body.width(), 24), Qt::AlignCenter,
               QStringLiteral("A+   B-   V+   GND"));
    return pm;
}

}  // namespace velq
