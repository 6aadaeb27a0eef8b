/*
 * Shows the progress of long work in the status bar while that work keeps the user-interface
 * thread busy. The worker calls SetPercent or Step, which move position_, ask for a repaint and
 * then run pending events through PumpMessages; a press of Cancel arrives there, and the worker
 * finds it by asking IsCancelled afterwards. Painting derives everything from position_, upper_
 * and the clock.
 */
#include "CSkinProgress.h"

#include "rsStringTable.h"
#include "utFormat.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

// Replaces the clock for every bar at once; null means the steady clock.
std::int64_t (*tickSource)() = nullptr;

constexpr unsigned kIdleMessageId = 57345;
constexpr int kMaxMovesAtOnce = 20;
constexpr int kMinInterval = 10;  // ms between moves of the sweep

QString IdleText() {
    std::string text;
    return rsLoadString(kIdleMessageId, text) ? QString::fromStdString(text) : QString();
}

}  // namespace

uiCancelButton::uiCancelButton(QWidget* parent) : QPushButton(QStringLiteral("Cancel"), parent) {
    setObjectName(QString::number(kControlId));
    // The button carries its caption rather than a 20-pixel picture: as wide as
    // the caption needs, or the status bar shows "anc".
    setFixedWidth(std::max(CSkinProgress::kCancelWidth, sizeHint().width()));
    setToolTip(QStringLiteral("Cancel"));
    connect(this, &QPushButton::clicked, this, [this] { pressed_ = true; });
}

// The upper bound is raised to at least 1 because DisplayText and paintEvent divide by it. An
// indeterminate bar drops the timing text, as its position says nothing about the share done.
CSkinProgress::CSkinProgress(QStatusBar* statusBar, const std::string& text, int upper, bool timingText,
                             bool withCancel, bool indeterminate, int periodMilliseconds)
    : statusBar_(statusBar), text_(QString::fromStdString(text)), upper_(std::max(upper, 1)),
      timingText_(timingText && !indeterminate), indeterminate_(indeterminate) {
    setObjectName(QStringLiteral("CSkinProgress"));
    // A period of 5000 ms gives a move each 50 ms; one of 500 ms would give 5 and is raised to 10.
    // The interval is thus never 0, which StepIndeterminate relies on when it divides by it.
    interval_ = std::max(periodMilliseconds / 100, kMinInterval);
    started_ = Ticks();
    lastMove_ = started_;
    nextMove_ = started_ + interval_;
    // Without a status bar there is no layout, timer or button: cancel_ stays null, and so
    // IsCancelled stays false.
    if (!statusBar_) return;
    statusBar_->clearMessage();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    if (withCancel) {
        cancel_ = new uiCancelButton(this);
        layout->addWidget(cancel_);
    }
    setCursor(Qt::WaitCursor);
    setMinimumHeight(16);
    statusBar_->insertWidget(0, this, 1);
    show();
    // Repaints even when the position stands still, so that the elapsed and remaining times move
    // on. It fires only while events are being handled.
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    timer->start(kTimerMilliseconds);
}

CSkinProgress::~CSkinProgress() = default;

void CSkinProgress::RemoveFromStatusBar() {
    // The pointer turns null by itself if the status bar was destroyed first.
    if (!statusBar_) return;
    hide();
    statusBar_->removeWidget(this);
    statusBar_->showMessage(IdleText());
}

// The value becomes the position as it is, without scaling, and is limited to upper_.
void CSkinProgress::SetPercent(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (statusBar_) {
        previous_ = position_;
        position_ = std::min(percent, upper_);
        update();
    }
    PumpMessages();
}

void CSkinProgress::Step() {
    if (indeterminate_) {
        StepIndeterminate();
    } else {
        previous_ = position_;
        position_ = std::min(position_ + 1, upper_);
    }
    if (statusBar_) update();
    PumpMessages();
}

// Moves the block by the time passed, not by the number of calls. With an interval of 50, a last
// move at 1000 and now at 1120, it moves 120 / 50 = 2 units and waits until 1170; the odd 20 ms
// are dropped. A call before nextMove_ changes nothing.
void CSkinProgress::StepIndeterminate() {
    const std::int64_t now = Ticks();
    if (now < nextMove_) return;
    const int moves = static_cast<int>(std::clamp<std::int64_t>((now - lastMove_) / interval_, 1, kMaxMovesAtOnce));
    lastMove_ = now;
    position_ += forward_ ? moves : -moves;
    // A move past an end stops at the end and turns round: 95 plus 7 becomes 99, going back from
    // there.
    if (position_ < 0) {
        position_ = 0;
        if (bounce_) forward_ = true;
    } else if (position_ > 99) {
        if (bounce_) {
            position_ = 99;
            forward_ = false;
        } else {
            position_ = 0;
        }
    }
    nextMove_ = now + interval_;
}

void CSkinProgress::PumpMessages() {
    // Other handlers run inside this call. It comes first so that the button state read below is
    // up to date.
    QCoreApplication::processEvents();
    // A disabled main window passes no click on: a held button over Cancel counts.
    if (cancel_ && (QGuiApplication::mouseButtons() & Qt::LeftButton) &&
        cancel_->rect().contains(cancel_->mapFromGlobal(QCursor::pos())))
        cancel_->SetPressed();
}

bool CSkinProgress::IsCancelled() const { return cancel_ && cancel_->IsPressed(); }

void CSkinProgress::SetText(const std::string& text, bool redraw) {
    text_ = QString::fromStdString(text);
    // Paints at once rather than on the next event round, so the text shows even if the caller
    // goes straight on working.
    if (redraw && statusBar_) repaint();
}

QString CSkinProgress::DisplayText() const {
    if (!timingText_) return text_;
    // The steady clock gives no time of day, so the start time is found by taking the elapsed time
    // from the present.
    const std::int64_t elapsedMs = Ticks() - started_;
    const int done = position_ * 100 / upper_;
    const long long elapsed = elapsedMs / 1000;
    // Assumes the rest goes at the same pace: 20 s for 25% leaves 20 * 75 / 25 = 60 s. At 0% there
    // is no pace to go by, and the remaining time reads 0.
    const long long remaining = done > 0 ? elapsed * (100 - done) / done : 0;
    const QDateTime start = QDateTime::currentDateTime().addMSecs(-elapsedMs);
    const QDateTime end = QDateTime::currentDateTime().addSecs(remaining);
    return text_ + QString::fromStdString(utFormatC("  started %s, %s elapsed, %d%% done, %d%% to go, %s left, ends %s",
                                                    start.toString(QStringLiteral("HH:mm:ss")).toStdString().c_str(),
                                                    FormatElapsedTime(elapsed).c_str(), done, 100 - done,
                                                    FormatElapsedTime(remaining).c_str(),
                                                    end.toString(QStringLiteral("HH:mm:ss")).toStdString().c_str()));
}

void CSkinProgress::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QRect area = rect().adjusted(0, 0, cancel_ ? -cancel_->width() - 1 : 0, 0);
    p.fillRect(area, palette().window());
    p.setPen(palette().dark().color());
    p.drawRect(area.adjusted(0, 0, -1, -1));
    const QColor fill = palette().highlight().color();
    if (indeterminate_) {
        const int block = std::max(area.width() / 10, 4);
        // Position 0 puts the block at the left edge and 99 at the right: in an area 200 wide the
        // block is 20, and x runs from 0 to 180.
        const int x = area.left() + (area.width() - block) * position_ / 99;
        p.fillRect(QRect(x, area.top() + 1, block, area.height() - 2), fill);
    } else {
        p.fillRect(QRect(area.left() + 1, area.top() + 1, (area.width() - 2) * position_ / upper_, area.height() - 2),
                   fill);
    }
    p.setPen(palette().windowText().color());
    p.drawText(area.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, DisplayText());
}

void CSkinProgress::SetTickSourceForTests(std::int64_t (*ticks)()) { tickSource = ticks; }

std::int64_t CSkinProgress::Ticks() {
    if (tickSource) return tickSource();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
