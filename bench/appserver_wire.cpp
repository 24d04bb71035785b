// Data packets on the wire: the columnar encoding the transport uses against a row-by-row
// encoding of typed values, for a 100,000-row result shaped like BE_NIVES. Each benchmark
// encodes, serialises, parses and decodes back into a DataPacket; the floor copies the packet
// in memory (the least work that gives the same packet on the other side).
#include "transport/DataPacket.h"
#include "transport/WireCodec.h"

#include <benchmark/benchmark.h>

#include <QDateTime>

using namespace orv::transport;
namespace rpc = orv::rpc;

namespace {

// The packet is built on the first call and then shared by reference. Each benchmark calls this
// before its loop, so filling the 100,000 rows stays out of the measured time, and no benchmark
// may change the packet.
const DataPacket& levels()
{
    static const DataPacket p = [] {
        DataPacket d({{"ACT_USUA", FieldType::String, 8},
                      {"ACT_HORA", FieldType::DateTime},
                      {"ACT_ESTA", FieldType::String, 1},
                      {"COD_EMPR", FieldType::SmallInt, 0, true, true},
                      {"CAS_CONT", FieldType::Integer},
                      {"COD_NIVE", FieldType::Integer, 0, true, true},
                      {"COD_GRAE", FieldType::String, 16, true, true},
                      {"NOM_GRAE", FieldType::String, 128, true}});
        d.reserve(100000);
        const QDateTime stamp(QDate(2024, 5, 6), QTime(7, 8, 9));
        for (int i = 0; i < 100000; ++i) {
            // The values follow the field order above. CAS_CONT is null in every third row, so
            // both encodings have to carry nulls. For i = 5 the row holds the stamp plus 5
            // seconds, CAS_CONT 5, COD_NIVE 6, COD_GRAE G00000005 and a name that starts with
            // Grado 6.
            d.appendRow({QStringLiteral("ADMIN"), stamp.addSecs(i), QStringLiteral("A"), 99,
                         i % 3 == 0 ? QVariant() : QVariant(i), i % 12 + 1,
                         QStringLiteral("G%1").arg(i, 8, 10, QLatin1Char('0')),
                         QStringLiteral("Grado %1 de Educación Básica").arg(i + 1)});
        }
        return d;
    }();
    return p;
}

void BM_WireColumnar(benchmark::State& state)
{
    const DataPacket& p = levels();
    for (auto _ : state) {
        rpc::Packet wire;
        // The range from 0 to rowCount() puts the whole result into one message.
        encodePacket(p, 0, p.rowCount(), true, &wire);
        const std::string bytes = wire.SerializeAsString();
        rpc::Packet parsed;
        parsed.ParseFromString(bytes);
        DataPacket back = decodePacket(parsed);
        // Using the row count of the decoded packet keeps the compiler from dropping the round
        // trip as unused work.
        benchmark::DoNotOptimize(back.rowCount());
        state.counters["bytes"] = double(bytes.size());
    }
    // Counting rows as items makes the three benchmarks report rows per second on the same scale.
    state.SetItemsProcessed(state.iterations() * p.rowCount());
}

void BM_WireRowwise(benchmark::State& state)
{
    const DataPacket& p = levels();
    for (auto _ : state) {
        rpc::Packet header;
        encodeFields(p.fields(), header.mutable_fields());
        rpc::VariantArray rows;
        // Only the outer list is reserved. The list inside each row grows as its values are added.
        rows.mutable_items()->Reserve(int(p.rowCount()));
        for (qsizetype r = 0; r < p.rowCount(); ++r) {
            auto* items = rows.add_items()->mutable_array_value()->mutable_items();
            for (int f = 0; f < p.fieldCount(); ++f)
                encodeVariant(p.value(r, f), items->Add());
        }
        // Protobuf messages do not mark their own end, so the two can share one string only
        // because the reader knows where the first stops.
        const std::string bytes = header.SerializeAsString() + rows.SerializeAsString();
        rpc::VariantArray parsed;
        // ByteSizeLong() is the serialised length of the header, so the cut falls exactly on the
        // first byte of the rows.
        parsed.ParseFromString(bytes.substr(header.ByteSizeLong()));
        DataPacket back(decodeFields(header.fields()));
        back.reserve(parsed.items_size());
        // Each parsed row turns back into a value list in field order, the form appendRow takes.
        for (const rpc::Variant& row : parsed.items())
            back.appendRow(decodeVariantList(row.array_value().items()));
        benchmark::DoNotOptimize(back.rowCount());
        state.counters["bytes"] = double(bytes.size());
    }
    state.SetItemsProcessed(state.iterations() * p.rowCount());
}

void BM_WireColumnar_Floor(benchmark::State& state)
{
    const DataPacket& p = levels();
    for (auto _ : state) {
        // The copy lives inside the loop, so releasing it is measured too, as it is for the
        // decoded packets above.
        DataPacket copy = p;
        benchmark::DoNotOptimize(copy.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * p.rowCount());
}

} // namespace

BENCHMARK(BM_WireColumnar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WireColumnar_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WireRowwise)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
