#include "settings/note_store.h"

#include <benchmark/benchmark.h>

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

} // namespace
