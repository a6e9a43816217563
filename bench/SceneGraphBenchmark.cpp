#include "render/AbstractObject.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// Cost of one world-matrix walk over a tree as wide and deep as a scene's
// (root, camera, sky box, fluid, container) repeated to the given size.
static void BM_UpdateWorldMatrix(benchmark::State& state)
{
    const int nodes = int(state.range(0));
    AbstractObject root(nullptr);
    std::vector<std::unique_ptr<AbstractObject>> owned;
    owned.reserve(nodes);
    AbstractObject* parent = &root;
    for (int i = 0; i < nodes; ++i) {
        // Every third node goes one level deeper.
        owned.push_back(std::make_unique<AbstractObject>(parent));
        owned.back()->localMatrix().rotate(float(i), 0.0f, 1.0f, 0.0f);
        if (i % 3 == 2)
            parent = owned.back().get();
    }
    for (auto _ : state) {
        root.updateWorldMatrix();
        benchmark::DoNotOptimize(owned.back()->worldMatrix());
    }
    state.SetItemsProcessed(state.iterations() * (nodes + 1));
}
BENCHMARK(BM_UpdateWorldMatrix)->Arg(5)->Arg(1000);
