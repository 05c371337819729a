#include "platform/clipboard/memory_clipboard.h"
#include "platform/clock/clock.h"
#include "screens/notes_grid.h"
#include "screens/notes_view.h"
#include "settings/note_store.h"
#include "ui/animations.h"
#include "ui/color.h"
#include "ui/fonts.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace {

// A store of 10,000 notes, made once for all the notes benchmarks.
const QString& storeWith10000Notes()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("notes.sqlite"));
        auto store = zelm::NoteStore::openLocal(file);
        const QDateTime base(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
        for (int i = 0; i < 10000; ++i) {
            zelm::Note note = zelm::Note::create(base.addSecs(i * 60));
            note.content = QStringLiteral("Note %1: remember to call about the invoice, then buy milk and bread. ").arg(i).repeated(3);
            if (i % 97 == 0)
                note.content += QStringLiteral(" Żółw");
            note.isPinned = i % 50 == 0;
            if (i % 10 == 0)
                note.deletedAt = note.updatedAt;
            store->insert(note);
        }
        return file;
    }();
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

// The notes tab's services over the store of 10,000 notes.
struct NotesScreenServices {
    NotesScreenServices()
    {
        zelm::Fonts::load();
        zelm::Animations::setEnabled(false);
    }
    std::unique_ptr<zelm::NoteStore> store = zelm::NoteStore::openLocal(storeWith10000Notes());
    zelm::FakeClock clock {QDateTime(QDate(2024, 1, 10), QTime(12, 0), Qt::UTC)};
    zelm::Appearance appearance;
    zelm::MemoryClipboard clipboard;

    std::unique_ptr<zelm::NotesView> makeView()
    {
        auto view = std::make_unique<zelm::NotesView>(*store, clock, appearance, clipboard);
        view->resize(744, 720);
        view->grid()->resize(kGridWidth, view->grid()->heightForWidth(kGridWidth));
        return view;
    }
    static constexpr int kGridWidth = 668;
};

// The notes tab opened on 10,000 notes: the queries, every card laid out (text broken into
// lines, column split by weight) and the first screenful painted.
void notesListShown(benchmark::State& state)
{
    NotesScreenServices services;
    QImage frame(744, 720, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto view = services.makeView();
        QPainter painter(&frame);
        view->grid()->render(&painter, QPoint(), QRegion(0, 0, NotesScreenServices::kGridWidth, 720));
        benchmark::DoNotOptimize(view->grid()->cards().size());
    }
}
BENCHMARK(notesListShown)->Unit(benchmark::kMillisecond);

// One keystroke in the search field of the shown list: both section queries run again and the
// grid is laid out for what matches, from the card layouts already made. "invoice" is in every
// note: the worst case, every card placed again.
void notesSearchKeystroke(benchmark::State& state)
{
    NotesScreenServices services;
    auto view = services.makeView();
    const QStringList keystrokes{QStringLiteral("i"), QStringLiteral("in"), QStringLiteral("inv"),
                                 QStringLiteral("invo"), QStringLiteral("invoi"), QStringLiteral("invoice"),
                                 QStringLiteral("invoi"), QStringLiteral("inv"), QString()};
    qsizetype next = 0;
    for (auto _ : state) {
        view->setSearchText(keystrokes[next++ % keystrokes.size()]);
        benchmark::DoNotOptimize(view->grid()->heightForWidth(NotesScreenServices::kGridWidth));
    }
}
BENCHMARK(notesSearchKeystroke)->Unit(benchmark::kMillisecond);

} // namespace
