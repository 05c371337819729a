#include "platform/clipboard/memory_clipboard.h"
#include "platform/clock/clock.h"
#include "platform/clock/fake_clock.h"
#include "screens/notes_grid.h"
#include "screens/notes_view.h"
#include "screens/screen_frame.h"
#include "settings/note_store.h"
#include "ui/animations.h"
#include "ui/color.h"
#include "ui/fonts.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>

namespace {

// A store of `count` notes made by `fill` from their index, in a folder that lasts as long as the
// process; notes are a minute apart, the last the newest.
QString makeNotesStore(QTemporaryDir& dir, int count, const std::function<void(zelm::Note&, int)>& fill)
{
    const QString file = dir.filePath(QStringLiteral("notes.sqlite"));
    auto store = zelm::NoteStore::openLocal(file);
    const QDateTime base(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        zelm::Note note = zelm::Note::create(base.addSecs(i * 60));
        fill(note, i);
        store->insert(note);
    }
    return file;
}

// A store of 10,000 notes, made once for all the notes benchmarks.
const QString& storeWith10000Notes()
{
    static QTemporaryDir dir;
    static const QString path = makeNotesStore(dir, 10000, [](zelm::Note& note, int i) {
        note.content = QStringLiteral("Note %1: remember to call about the invoice, then buy milk and bread. ").arg(i).repeated(3);
        if (i % 97 == 0)
            note.content += QStringLiteral(" Żółw");
        note.isPinned = i % 50 == 0;
        if (i % 10 == 0)
            note.deletedAt = note.updatedAt;
    });
    return path;
}

void notesOpen(benchmark::State& state)
{
    const QString& path = storeWith10000Notes();
    for (auto _ : state)
        benchmark::DoNotOptimize(zelm::NoteStore::openLocal(path));
}
BENCHMARK(notesOpen)->Unit(benchmark::kMicrosecond);

void notesFetchAllSorted(benchmark::State& state)
{
    auto store = zelm::NoteStore::openLocal(storeWith10000Notes());
    for (auto _ : state)
        benchmark::DoNotOptimize(store->fetch({zelm::NoteTrashFilter::All, {}, zelm::NoteSortOrder::PinnedThenUpdated}));
}
BENCHMARK(notesFetchAllSorted)->Unit(benchmark::kMillisecond);

void notesSearch(benchmark::State& state)
{
    auto store = zelm::NoteStore::openLocal(storeWith10000Notes());
    for (auto _ : state)
        benchmark::DoNotOptimize(store->fetch({zelm::NoteTrashFilter::NotTrashed, QStringLiteral("żółw")}));
}
BENCHMARK(notesSearch)->Unit(benchmark::kMillisecond);

// The notes tab's services over a store of notes.
struct NotesScreenServices {
    explicit NotesScreenServices(const QString& path = storeWith10000Notes())
        : store(zelm::NoteStore::openLocal(path))
    {
        zelm::Fonts::load();
        zelm::Animations::setEnabled(false);
    }
    std::unique_ptr<zelm::NoteStore> store;
    zelm::FakeClock clock {QDateTime(QDate(2024, 1, 10), QTime(12, 0), Qt::UTC)};
    zelm::Appearance appearance;
    zelm::MemoryClipboard clipboard;

    // The tab as the window shows it: its size, shown, its layouts settled.
    std::unique_ptr<zelm::NotesView> makeView()
    {
        auto view = std::make_unique<zelm::NotesView>(*store, clock, appearance, clipboard);
        view->resize(744, 720);
        view->show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return view;
    }
};

// What a frame of the list paints: the part of the grid the scroll view shows.
void paintVisibleGrid(zelm::NotesView& view, QImage& frame)
{
    QWidget* viewport = view.frame()->scrollArea()->viewport();
    zelm::NotesGrid* grid = view.grid();
    const QPoint origin = grid->mapFrom(viewport, QPoint(0, 0));
    QPainter painter(&frame);
    grid->render(&painter, QPoint(), QRegion(QRect(origin, viewport->size())));
}

// The notes tab opened on 10,000 notes: the queries, the column split by weight, the cards laid
// out and the first screenful painted.
void notesListShown(benchmark::State& state)
{
    NotesScreenServices services;
    QImage frame(744, 720, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto view = services.makeView();
        paintVisibleGrid(*view, frame);
        benchmark::DoNotOptimize(view->grid()->cards().size());
    }
}
BENCHMARK(notesListShown)->Unit(benchmark::kMillisecond);

// One keystroke in the search field of the shown list: both section queries run again, the grid
// is laid out for what matches and the first screenful painted. "invoice" is in every note: the
// worst case, 9,000 cards placed again.
void notesSearchKeystroke(benchmark::State& state)
{
    NotesScreenServices services;
    auto view = services.makeView();
    QImage frame(744, 720, QImage::Format_ARGB32_Premultiplied);
    const QStringList keystrokes{QStringLiteral("i"), QStringLiteral("in"), QStringLiteral("inv"),
                                 QStringLiteral("invo"), QStringLiteral("invoi"), QStringLiteral("invoice"),
                                 QStringLiteral("invoi"), QStringLiteral("inv"), QString()};
    qsizetype next = 0;
    for (auto _ : state) {
        view->setSearchText(keystrokes[next++ % keystrokes.size()]);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        paintVisibleGrid(*view, frame);
    }
}
BENCHMARK(notesSearchKeystroke)->Unit(benchmark::kMillisecond);

// A store of 1,000 notes of every length, from a line to many paragraphs.
const QString& storeWith1000Notes()
{
    static QTemporaryDir dir;
    static const QString path = makeNotesStore(dir, 1000, [](zelm::Note& note, int i) {
        note.content = QStringLiteral("We talked about the spring release and who writes the notes. ").repeated(1 + (i * 7) % 13);
        if (i % 3 == 0)
            note.content += QStringLiteral("\n\n- bread\n- milk\n- call Anna");
        note.isPinned = i % 40 == 0;
    });
    return path;
}

// One wheel step down a list of 1,000 notes, from the top to the bottom and again on a fresh
// screen: the scroll, the cards coming into reach laid out, and the frame painted. maxStepMs is
// the slowest step.
void notesScrollStep(benchmark::State& state)
{
    NotesScreenServices services(storeWith1000Notes());
    QImage frame(744, 720, QImage::Format_ARGB32_Premultiplied);
    auto view = services.makeView();
    double slowest = 0;
    for (auto _ : state) {
        QScrollBar* bar = view->frame()->scrollArea()->verticalScrollBar();
        if (bar->value() >= bar->maximum()) {
            view.reset();
            view = services.makeView();
            bar = view->frame()->scrollArea()->verticalScrollBar();
        }
        QWidget* viewport = view->frame()->scrollArea()->viewport();
        QElapsedTimer timer;
        timer.start();
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        paintVisibleGrid(*view, frame);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        slowest = std::max(slowest, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["maxStepMs"] = slowest * 1000;
}
BENCHMARK(notesScrollStep)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
