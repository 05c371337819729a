/*
 * Times zelm::applyDictionary on one fixed input: the entries and their spoken forms are built
 * first, a seeded generator then mixes those forms with filler words, and the timed loop holds the
 * replacement call alone.
 */
#include "settings/text_rewriting.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

namespace {

// 100 entries (replacing and protecting, some of several words) over a 10,000-character dictation
// in which many of them occur.
void applyDictionaryHundredEntries(benchmark::State& state)
{
    QList<zelm::DictionaryEntry> entries;
    QStringList spoken;
    for (int i = 0; i < 100; ++i) {
        const QString word = i % 10 == 0 ? QStringLiteral("phrase number %1").arg(i) : QStringLiteral("word%1x").arg(i);
        std::optional<QString> replacement;
        if (i % 3 == 0)
            replacement = QStringLiteral("Replaced %1").arg(i);
        // Multiples of 3 carry a replacement, 34 of the 100; the other 66 have an empty optional
        // and an upper-cased word, so i = 1 stores WORD1X while the text holds word1x.
        entries.append(zelm::DictionaryEntry{QUuid::createUuid(),
                                             replacement ? word : word.toUpper(), replacement});
        spoken.append(word);
    }
    QRandomGenerator random(42);
    const QStringList filler{"the", "meeting", "tomorrow", "about", "żółw", "invoice", "and", "then", "we", "can"};
    QString text;
    // The last piece can overshoot 10,000, so the cut below sets the exact length, even inside a
    // word.
    while (text.size() < 10000) {
        text += random.bounded(8) == 0 ? spoken[random.bounded(int(spoken.size()))] : filler[random.bounded(int(filler.size()))];
        text += random.bounded(12) == 0 ? QStringLiteral(". ") : QStringLiteral(" ");
    }
    text.truncate(10000);

    for (auto _ : state)
        benchmark::DoNotOptimize(zelm::applyDictionary(text, entries));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(applyDictionaryHundredEntries)->Unit(benchmark::kMicrosecond);

} // namespace
