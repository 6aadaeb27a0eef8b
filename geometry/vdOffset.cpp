#include "vdOffset.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <unordered_map>
#include <vector>

#include "utAppShell.h"
#include "utParallelRows.h"
#include "vdArcSpan.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdContourRejoiner.h"
#include "vdContourTree.h"
#include "vdCrossingRegion.h"
#include "vdOffsetCreator.h"
#include "vdProgress.h"
#include "vdVoronoiDiagram.h"

namespace {

// The working tolerance of offsets, per unit.
constexpr double kOffsetTolMM = 0.05;
constexpr double kOffsetTolInch = 0.001968503937;
// The frame lies this many times the whole offset distance beyond the drawing.
constexpr double kFrameMarginFactor = 3.0;
// The diagram's chords of arcs keep within this share of the working tolerance
// of their arcs where the medial axis itself is wanted, and within the working
// tolerance, or this share of the offset distance when that is less (but not
// below the first share), for offsets alone (see OffsetEx).
constexpr double kArcChordShare = 0.5;
constexpr double kArcChordDistanceShare = 0.25;
// The id of the frame rectangle.
constexpr int kFrameId = -2;
// Ids that tell offsets from sources while they are linked.
constexpr int kLinkOffsetId = 1;
constexpr int kLinkSourceId = 2;

// The diagram is released on every way out.
struct ScopedDiagram {
    vdVoronoiDiagram diagram;
    ~ScopedDiagram() { diagram.DestroyVoronoiDiagram(); }
};

void DeleteAt(vdContourGroup& group, vdContourGroup::Position pos) {
    vdContour* c = group.DetachAt(pos);
    if (group.OwnsContours()) delete c;
}

void Orient(vdContourGroup& group, double tol, vdProgress* progress) {
    if (!progress && group.Count() == 1) {
        // What a tree of one contour does (with no bar to step): it lies
        // outermost, so it runs anticlockwise.
        vdContour* c = group.GetHead();
        if (c->IsClockwise()) c->Reverse();
        return;
    }
    vdContourTree tree(&group, false, true, true, tol, progress);
}


// The unit right-hand normal of a direction.
geVector2 RightNormal(geVector2 d) {
    const double len = d.Length();
    if (!(len > 0.0)) return {0.0, 0.0};
    d /= len;
    return d.NormalTo();
}

// ---- clusters ------------------------------------------------------------------------------

// What every cluster of one offset is made with.
struct OffsetJob {
    bool inMM;
    double tol;       // the working tolerance
    double firstTol;  // the first contour's own tolerance (the frame's)
    double distance, stepover;
    int passes;
    bool keepArcs, medialPaths, bothSides;
    const vdToolProfile* tool;
};

// Contours whose offsets cannot meet any other's, offset with a diagram of their own.
struct Cluster {
    std::unique_ptr<vdContourGroup> input;
    std::unique_ptr<vdContourGroup> result;
    std::vector<int> passCounts;  // pocket passes: contours per pass
    std::vector<vdVoronoiMessage> messages;
    bool failed = false;
    int weight = 0;  // spans: the share of work it is
    bool oriented = false;  // the input is oriented as its diagram would orient it
};

// Small clusters run together so that a page of letters is not a thousand tasks:
// a batch takes clusters until it holds about a quarter of one thread's share of
// the spans, within these bounds.
constexpr int kMinBatchSpans = 32;
constexpr int kMaxBatchSpans = 2000;
constexpr int kBatchesPerThread = 4;

std::atomic<int> offsetThreads{0};
std::atomic<void (*)(int)> laneHook{nullptr};

int SpanCount(const vdContourGroup& g) {
    int n = 0;
    for (vdContourGroup::Position pos = g.GetHeadPosition(); pos;) n += vdContourGroup::GetNext(pos)->Count();
    return n;
}

int FindRoot(std::vector<int>& parent, int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

// Joins (in `parent`) every two contours whose boxes meet: a sweep along x, every
// box against those still open to its left.
void UniteMeetingBoxes(const std::vector<geBox2>& boxes, std::vector<int>& parent) {
    const int count = static_cast<int>(boxes.size());
    std::vector<int> order(count);
    for (int i = 0; i < count; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](int a, int c) {
        return boxes[a].MinX < boxes[c].MinX || (boxes[a].MinX == boxes[c].MinX && a < c);
    });
    std::vector<int> open;
    for (int i : order) {
        std::erase_if(open, [&](int k) { return boxes[k].MaxX < boxes[i].MinX; });
        for (int k : open) {
            if (boxes[k].MinY <= boxes[i].MaxY && boxes[i].MinY <= boxes[k].MaxY)
                parent[FindRoot(parent, k)] = FindRoot(parent, i);
        }
        open.push_back(i);
    }
}

// Runs lane(k) for k in 0 .. lanes - 1 on the kept workers of the row loop, lane 0
// on the calling thread (the only lane that may ask the progress bar). Lanes
// share out their work among themselves, so it does not matter which thread runs
// which lane, nor that fewer threads than lanes may be had.
template <class Lane>
void RunLanes(int lanes, Lane&& lane) {
    if (lanes <= 1) {
        lane(0);
        return;
    }
    // Static: every thread one band of lanes, the calling thread the first.
    utParallelRows(lanes, [&](std::int32_t row, std::int32_t) { lane(static_cast<int>(row)); }, nullptr,
                   utRowSchedule::Static);
}

// Runs task(i) for i in 0 .. count - 1 on up to OffsetThreadCount() threads, the
// calling thread among them, handing out `chunk` indices at a time; false when a
// task threw (the others then stop).
template <class Task>
bool RunOnOffsetThreads(int count, Task&& task, int chunk = 1) {
    std::atomic<int> next{0};
    std::atomic<bool> threw{false};
    const int chunks = (count + chunk - 1) / chunk;
    RunLanes(std::min(OffsetThreadCount(), chunks), [&](int) {
        for (int first; !threw.load() && (first = next.fetch_add(chunk)) < count;) {
            try {
                for (int i = first, last = std::min(first + chunk, count); i < last; ++i) task(i);
            } catch (...) {
                threw.store(true);
            }
        }
    });
    return !threw.load();
}

// Contours handed out together to the offset threads where each costs little
// (a copy, a box): enough that taking them costs nothing beside the work.
constexpr int kContourChunk = 16;

// Every contour's box, measured on the offset threads (each contour caches its own).
std::vector<geBox2> MeasureBoxes(const std::vector<vdContour*>& contours) {
    std::vector<geBox2> boxes(contours.size());
    RunOnOffsetThreads(static_cast<int>(contours.size()), [&](int i) { boxes[i] = contours[i]->BoundingBox2D(); },
                       kContourChunk);
    return boxes;
}

// The copy of the group an offset works on (as Clone makes it), every contour
// closed exactly and given the diagram's chord tolerance, the contours shared out
// among the offset threads. Closure is judged at a contour's own tolerance: a
// contour closed under its coarse tolerance would open under the finer one, so it
// is closed exactly first. Null when a contour cannot be copied.
std::unique_ptr<vdContourGroup> PreparedClone(const vdContourGroup& group, double chordTol) {
    std::vector<const vdContour*> sources;
    for (vdContourGroup::Position pos = group.GetHeadPosition(); pos;) {
        const vdContour* c = vdContourGroup::GetNext(pos);
        if (!c->IsEmpty()) sources.push_back(c);
    }
    std::vector<std::unique_ptr<vdContour>> copies(sources.size());
    const bool ran = RunOnOffsetThreads(static_cast<int>(sources.size()), [&](int i) {
        std::unique_ptr<vdContour> c = sources[i]->Clone();
        if (!c) return;
        if (c->IsClosed() && !c->IsSinglePoint()) c->CloseIfNearlyClosed(c->Tolerance());
        if (chordTol > 0.0) c->SetTolerance(chordTol);
        copies[i] = std::move(c);
    }, kContourChunk);
    if (!ran) return nullptr;
    auto clone = std::make_unique<vdContourGroup>(true);
    for (std::unique_ptr<vdContour>& c : copies) {
        if (!c) return nullptr;
        clone->AddTail(std::move(c));
    }
    clone->SetGuid(group.Guid());
    return clone;
}

// The regions of an inward offset: an outer boundary with its holes (the islands
// inside are regions of their own). Contours nest only where their boxes meet, so
// the group splits first into sets of meeting boxes, and the nesting tree of each
// set, built on its own, is the whole group's tree restricted to it: the sets'
// trees run on the offset threads. They also orient the contours, outer
// boundaries anticlockwise and holes clockwise, just as each region's diagram
// would (a contour's depth keeps its parity in its region), so *oriented tells
// the diagrams to leave that out. False when a tree failed.
bool UniteRegions(const std::vector<vdContour*>& contours, const OffsetJob& job, std::vector<int>& parent,
                  bool* oriented) {
    const int count = static_cast<int>(contours.size());
    const double nestTol = vdVoronoiDiagram::NestingTolerance(job.inMM);
    std::vector<geBox2> boxes = MeasureBoxes(contours);
    std::vector<int> sets(count);
    bool finite = true;
    for (int i = 0; i < count; ++i) {
        sets[i] = i;
        const geBox2& b = boxes[i];
        if (b.IsInvalid() || !std::isfinite(b.MinX) || !std::isfinite(b.MaxX) || !std::isfinite(b.MinY) ||
            !std::isfinite(b.MaxY))
            finite = false;
        // A sample's points lie on its contour; the margin only makes sure.
        boxes[i].Expand(nestTol);
    }
    if (finite) UniteMeetingBoxes(boxes, sets);
    else
        for (int i = 0; i < count; ++i) sets[i] = 0;  // one set: the whole group's tree
    std::vector<int> setOfRoot(count, -1);
    std::vector<std::vector<int>> members;
    for (int i = 0; i < count; ++i) {
        const int root = FindRoot(sets, i);
        if (setOfRoot[root] < 0) {
            setOfRoot[root] = static_cast<int>(members.size());
            members.emplace_back();
        }
        members[setOfRoot[root]].push_back(i);
    }
    // Each set's holes with their outer boundaries, as pairs of contour numbers.
    std::vector<std::vector<std::pair<int, int>>> links(members.size());
    std::atomic<bool> failed{false};
    const bool ran = RunOnOffsetThreads(static_cast<int>(members.size()), [&](int s) {
        const std::vector<int>& set = members[s];
        if (set.size() == 1) {
            // A tree of one contour puts it outermost: anticlockwise.
            vdContour* c = contours[set[0]];
            if (c->IsClockwise()) c->Reverse();
            return;
        }
        vdContourGroup group(false);
        for (int i : set) group.AddTail(contours[i]);
        if (group.Count() != static_cast<int>(set.size())) {
            failed.store(true);
            return;
        }
        vdContourTree tree(&group, false, true, true, nestTol, nullptr);
        if (tree.BuildFailed()) {
            failed.store(true);
            return;
        }
        struct Nester : vdContourTreeVisitor {
            const vdContourTree* tree;
            const std::vector<int>* set;
            std::vector<std::pair<int, int>>* links;
            int Number(const vdContourTreeNode* node) const {
                return (*set)[static_cast<std::size_t>(node - tree->NodeAt(0))];
            }
            bool VisitNode(vdContourTreeNode* node, int depth) override {
                // A hole (even depth) belongs to the region of its outer boundary.
                if (depth < 2 || depth % 2 != 0 || !node->contour || !node->parent || !node->parent->contour)
                    return true;
                links->emplace_back(Number(node), Number(node->parent));
                return true;
            }
        } nester;
        nester.tree = &tree;
        nester.set = &set;
        nester.links = &links[s];
        if (!tree.Walk(nester, false)) failed.store(true);
    });
    if (!ran || failed.load()) return false;
    for (const auto& set : links)
        for (const auto& [me, up] : set) parent[FindRoot(parent, me)] = FindRoot(parent, up);
    *oriented = true;
    return true;
}

// The cluster of every contour, numbered in the order of first appearance; empty
// when the group must stay whole. Inwards a region is an outer boundary with its
// holes (UniteRegions); outwards at d, contours whose boxes grown by d do not
// touch lie more than 2d apart. *oriented (may be null) tells whether the
// contours were also oriented as the clusters' diagrams orient them.
std::vector<int> ClusterIds(vdContourGroup& group, const OffsetJob& job, bool* oriented) {
    bool orientedHere = false;
    if (!oriented) oriented = &orientedHere;
    *oriented = false;
    const int count = group.Count();
    if (count < 2) return {};
    std::vector<vdContour*> contours;
    for (vdContourGroup::Position pos = group.GetHeadPosition(); pos;) contours.push_back(vdContourGroup::GetNext(pos));
    std::vector<int> parent(count);
    for (int i = 0; i < count; ++i) parent[i] = i;

    if (job.distance < 0.0 && !job.bothSides) {
        for (const vdContour* c : contours)
            if (!c->IsClosed() || c->IsSinglePoint()) return {};
        if (!UniteRegions(contours, job, parent, oriented)) return {};
    } else if (job.distance > 0.0 && job.stepover <= 0.0) {
        // Rings at a stepover grow until they meet: only single offsets split.
        const double grow = std::fabs(job.distance);
        std::vector<geBox2> boxes = MeasureBoxes(contours);
        for (int i = 0; i < count; ++i) {
            if (boxes[i].IsInvalid()) return {};
            boxes[i].Expand(grow);
        }
        UniteMeetingBoxes(boxes, parent);
    } else {
        return {};
    }

    std::vector<int> ids(count, -1), idOfRoot(count, -1);
    int next = 0;
    for (int i = 0; i < count; ++i) {
        const int root = FindRoot(parent, i);
        if (idOfRoot[root] < 0) idOfRoot[root] = next++;
        ids[i] = idOfRoot[root];
    }
    if (next < 2) return {};
    return ids;
}

// The group split into its clusters, each in the group's order, the clusters in
// the order of their first contours. The split depends on the input alone.
std::vector<Cluster> SplitIntoClusters(std::unique_ptr<vdContourGroup> group, const OffsetJob& job) {
    bool oriented = false;
    const std::vector<int> ids = ClusterIds(*group, job, &oriented);
    std::vector<Cluster> clusters;
    if (ids.empty()) {
        clusters.emplace_back();
        clusters.back().input = std::move(group);
    } else {
        clusters.resize(*std::max_element(ids.begin(), ids.end()) + 1);
        for (Cluster& c : clusters) c.input = std::make_unique<vdContourGroup>(true);
        for (int id : ids) clusters[id].input->AddTail(std::unique_ptr<vdContour>(group->RemoveHead()));
    }
    for (Cluster& c : clusters) {
        c.weight = SpanCount(*c.input);
        c.oriented = oriented;
    }
    return clusters;
}

// One cluster's offset with an engine of its own: touches nothing outside the
// cluster but the shared cancel flag (and the bar, with pollBar).
void OffsetCluster(Cluster& cluster, const OffsetJob& job, std::atomic<bool>& cancel, bool pollBar) {
    vdContourGroup& input = *cluster.input;
    const double g = job.distance, b = job.stepover;
    geBox2 frameBox;
    if (g > 0.0) {
        // The material of an outward offset is what lies between the drawing and a
        // frame far enough out that its own offsets never meet the wanted ones.
        geBox2 box;
        input.MergeBoundingBoxes(box);
        if (box.IsInvalid()) return;
        const double margin = kFrameMarginFactor * (g + std::max(b, 0.0) * std::max(job.passes, 1));
        frameBox = box;
        frameBox.Expand(0.5 * margin);
        box.Expand(margin);
        auto frame = std::make_unique<vdContour>(kFrameId, job.firstTol);
        if (!frame->AppendPoint(gePoint2{box.MinX, box.MinY}) || !frame->LineTo(gePoint2{box.MaxX, box.MinY}) ||
            !frame->LineTo(gePoint2{box.MaxX, box.MaxY}) || !frame->LineTo(gePoint2{box.MinX, box.MaxY}) ||
            !frame->LineTo(gePoint2{box.MinX, box.MinY})) {
            cluster.failed = true;
            return;
        }
        input.AddHead(std::move(frame));
    }

    ScopedDiagram scoped;
    vdVoronoiDiagram& diagram = scoped.diagram;
    diagram.UseOwnEngine(&cancel, pollBar);
    diagram.SetInputOriented(cluster.oriented);
    diagram.ComputeVoronoiDiagramForContours(&input, job.inMM, job.keepArcs, job.bothSides, nullptr);
    if (diagram.failed) {
        cluster.failed = true;
        cluster.messages = diagram.Messages();
        return;
    }
    vdOffsetCreator creator(job.inMM, job.tol);
    creator.SetFrameBox(frameBox);
    if (b <= 0.0) {
        cluster.result = creator.CreateToolOffsets(std::fabs(g), job.medialPaths, diagram, job.tool);
        // Outward rings are oriented by their nesting, which never reaches across
        // clusters (rings of two clusters lie in boxes apart): each cluster's
        // alone, on the thread that made them, gives the whole drawing's.
        if (g > 0.0 && !job.bothSides && cluster.result) Orient(*cluster.result, job.tol, nullptr);
    } else {
        cluster.result = creator.CreateOffsets(std::fabs(g), b, 0.0, job.passes, 0.0, false, true, diagram);
        cluster.passCounts = std::move(creator.passCounts);
    }
    cluster.failed = creator.failed;
    cluster.messages = diagram.Messages();
}

// What is left of a cluster's offset once it is made, done on the thread that
// made it: its input goes, and (but for offsets of open vectors, whose single
// points the whole result loses first) its rings are turned and flattened as the
// whole result would be, contour by contour.
void FinishCluster(Cluster& cluster, const OffsetJob& job) {
    cluster.input.reset();
    if (!cluster.result || job.bothSides) return;
    if (job.distance > 0.0 && job.stepover > 0.0) cluster.result->Reverse();
    if (!job.medialPaths) cluster.result->SetZHeight(0.0);
}

// Asks the bar on the calling thread; false when the user cancelled.
bool PollBar(std::atomic<bool>& cancel) {
    if (!vdVoronoiProgressTick()) cancel.store(true);
    return !cancel.load();
}

// Runs the clusters: batches of them on a pool of workers and on the calling
// thread, which alone asks the progress bar. A Cancel stops the pool between
// clusters (and the running diagrams at their next unit of work).
void RunClusters(std::vector<Cluster>& clusters, const OffsetJob& job, std::atomic<bool>& cancel) {
    // The batches only share out the work: every cluster is offset alike in any of them.
    const int threadCount = OffsetThreadCount();
    long long total = 0;
    for (const Cluster& c : clusters) total += c.weight;
    const long long batchSpans =
        std::clamp<long long>(total / (kBatchesPerThread * threadCount), kMinBatchSpans, kMaxBatchSpans);
    std::vector<std::pair<std::size_t, std::size_t>> batches;  // [first, last)
    for (std::size_t i = 0; i < clusters.size();) {
        std::size_t j = i;
        long long spans = 0;
        while (j < clusters.size() && (j == i || spans + clusters[j].weight <= batchSpans)) spans += clusters[j++].weight;
        batches.emplace_back(i, j);
        i = j;
    }
    std::atomic<std::size_t> next{0};
    auto runBatches = [&](bool pollBar) {
        for (;;) {
            if (pollBar ? !PollBar(cancel) : cancel.load()) return;
            const std::size_t k = next.fetch_add(1);
            if (k >= batches.size()) return;
            for (std::size_t c = batches[k].first; c < batches[k].second; ++c) {
                if (cancel.load()) return;
                // Nothing may escape a worker (it would end the program): a cluster
                // that throws has failed, whichever thread ran it.
                try {
                    OffsetCluster(clusters[c], job, cancel, pollBar);
                    FinishCluster(clusters[c], job);
                } catch (...) {
                    clusters[c].result.reset();
                    clusters[c].failed = true;
                }
            }
        }
    };
    // Lanes other than the caller's that are running batches.
    std::atomic<int> running{0};
    RunLanes(std::min<int>(threadCount, static_cast<int>(batches.size())), [&](int lane) {
        void (*const hook)(int) = laneHook.load();
        if (lane != 0) {
            if (hook) hook(lane);
            ++running;
            runBatches(false);
            --running;
            return;
        }
        runBatches(true);
        // The workers finish their batches; the bar stays answerable meanwhile.
        while (running.load() > 0) {
            PollBar(cancel);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (hook) hook(0);
    });
}

// Offsets every cluster and joins the results in the clusters' order (pocket
// passes pass by pass). Null when nothing came out, a diagram failed (its
// messages are shown here) or the user cancelled.
std::unique_ptr<vdContourGroup> OffsetClusters(std::vector<Cluster>& clusters, const OffsetJob& job) {
    std::atomic<bool> cancel{false};
    {
        const std::unique_ptr<vdProgress> bar = vdVoronoiDiagram::OpenBarUnlessShown();
        RunClusters(clusters, job, cancel);
    }
    if (cancel.load()) return nullptr;
    for (Cluster& c : clusters) {
        if (!c.failed) continue;
        // The first failure speaks for the offset, as a single diagram's would.
        vdVoronoiDiagram::ShowMessages(c.messages);
        return nullptr;
    }
    auto result = std::make_unique<vdContourGroup>(true);
    bool byPass = job.stepover > 0.0 && clusters.size() > 1;
    std::size_t maxPasses = 0;
    for (Cluster& c : clusters) {
        int sum = 0;
        for (int k : c.passCounts) sum += k;
        if (c.result && sum != c.result->Count()) byPass = false;
        maxPasses = std::max(maxPasses, c.passCounts.size());
    }
    if (byPass) {
        for (std::size_t pass = 0; pass < maxPasses; ++pass) {
            for (Cluster& c : clusters) {
                if (!c.result || pass >= c.passCounts.size()) continue;
                for (int k = 0; k < c.passCounts[pass]; ++k) result->AddTail(std::unique_ptr<vdContour>(c.result->RemoveHead()));
            }
        }
    } else {
        for (Cluster& c : clusters)
            if (c.result) result->AppendGroup(std::move(c.result));
    }
    if (result->IsEmpty()) return nullptr;
    return result;
}

}  // namespace

int OffsetThreadCount() {
    const int set = offsetThreads.load();
    if (set > 0) return set;
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void SetOffsetThreadCount(int count) { offsetThreads.store(std::max(count, 0)); }

void SetOffsetLaneHookForTests(void (*hook)(int lane)) { laneHook.store(hook); }

int CountOffsetClusters(const vdContourGroup& group, double distance, double stepover, bool bothSides) {
    std::unique_ptr<vdContourGroup> clone = group.Clone();
    if (!clone || clone->IsEmpty()) return 0;
    const OffsetJob job{IsAppInMM(), 0.0, 0.0, distance, stepover, 1, true, false, bothSides, nullptr};
    const std::vector<int> ids = ClusterIds(*clone, job, nullptr);
    return ids.empty() ? 1 : *std::max_element(ids.begin(), ids.end()) + 1;
}

std::unique_ptr<vdContourGroup> Offset(const vdContourGroup& group, double distance, double stepover, int passes,
                                       bool keepArcs) {
    return OffsetEx(group, distance, stepover, passes, keepArcs, false, nullptr, false, false, nullptr, nullptr);
}

namespace {

// OffsetEx at the working tolerance t (job units).
std::unique_ptr<vdContourGroup> OffsetWithWorkingTolerance(const vdContourGroup& group, double g, double b, int n,
                                                           bool keepArcs, bool linkToSources, bool* unmatched,
                                                           bool medialPaths, bool bothSides,
                                                           const vdToolProfile* tool, vdProgress* progress,
                                                           double t) {
    if (unmatched) *unmatched = false;
    if (group.IsEmpty() || !std::isfinite(g) || !std::isfinite(b) || !(t > 0.0)) return nullptr;
    const bool inMM = IsAppInMM();
    const double firstTol = group.GetHead() ? group.GetHead()->Tolerance() : 0.0;

    if (g == 0.0) {
        std::unique_ptr<vdContourGroup> clone = group.Clone();
        if (!clone || clone->IsEmpty()) return nullptr;
        Orient(*clone, t, progress);
        return clone;
    }

    // The diagram takes arcs as chords at their contour's tolerance, while the
    // offsets of arcs are made as true arcs about the arcs' centres, their ends
    // where the true offsets of neighbouring sites cross: the chords only decide
    // which sites an offset runs beside. That decision is off only where the
    // offset distance lies within a chord's sagitta of a clearance at which the
    // offsets change shape (a region pinching off or vanishing), so sagittas up
    // to the working tolerance are fine: differences below it are what the
    // joining and the sliver test treat as nothing. They are also kept well
    // below the distance, so that the chords' own corners stay small beside the
    // offsets. The medial axis is made of the chords' diagram itself, and keeps
    // the finer chords. Each chord costs the diagram several sites' work.
    const double chordTol =
        medialPaths ? kArcChordShare * t
                    : std::clamp(kArcChordDistanceShare * std::fabs(g), kArcChordShare * t, t);
    std::unique_ptr<vdContourGroup> clone = PreparedClone(group, chordTol);
    if (!clone || clone->IsEmpty()) return nullptr;
    // Crossing outlines are offset as the simple outlines of their region, made
    // here on the calling thread (the clusters' diagrams cannot use the clipper).
    if (std::unique_ptr<vdContourGroup> simple =
            SimpleRegionWhereCrossing(*clone, vdVoronoiDiagram::NestingTolerance(inMM))) {
        simple->SetGuid(clone->Guid());
        clone = std::move(simple);
    }

    const OffsetJob job{inMM, t, firstTol, g, b, n, keepArcs, medialPaths, bothSides, tool};
    std::vector<Cluster> clusters = SplitIntoClusters(std::move(clone), job);
    std::unique_ptr<vdContourGroup> result = OffsetClusters(clusters, job);
    clusters.clear();
    // The walk runs round the drawing's outlines (holes of the framed group)
    // clockwise: turned round, outlines run anticlockwise and holes clockwise. A
    // nesting tree would not do for rings: they nest inside each other and it
    // would turn every second one round. Single outward offsets were oriented
    // cluster by cluster (OffsetCluster); but for offsets of open vectors, the
    // turning and flattening were done there too (FinishCluster).
    if (result && bothSides) {
        result->DeleteSinglePoints();
        if (g > 0.0 && b > 0.0) result->Reverse();
        if (!result->IsEmpty() && !medialPaths) result->SetZHeight(0.0);
    }
    if (!result || result->IsEmpty()) return nullptr;
    if (b > 0.0 || !linkToSources) return result;
    bool missed = false;
    const bool linked = LinkOffsetsToSources(group, *result, g, &missed, progress);
    if (unmatched && missed) *unmatched = true;
    if (!linked) return nullptr;
    return result;
}

}  // namespace

std::unique_ptr<vdContourGroup> OffsetEx(const vdContourGroup& group, double g, double b, int n, bool keepArcs,
                                         bool linkToSources, bool* unmatched, bool medialPaths, bool bothSides,
                                         const vdToolProfile* tool, vdProgress* progress) {
    double t = IsAppInMM() ? kOffsetTolMM : kOffsetTolInch;
    const double firstTol = group.GetHead() ? group.GetHead()->Tolerance() : 0.0;
    if (firstTol > 0.0) t = std::min(t, 100.0 * firstTol);
    return OffsetWithWorkingTolerance(group, g, b, n, keepArcs, linkToSources, unmatched, medialPaths, bothSides, tool,
                                      progress, t);
}

std::unique_ptr<vdContourGroup> OffsetAtTolerance(const vdContourGroup& group, double distance, double tolerance,
                                                  vdProgress* progress) {
    if (!std::isfinite(tolerance) || !(tolerance > 0.0)) return nullptr;
    return OffsetWithWorkingTolerance(group, distance, 0.0, 1, true, false, nullptr, false, false, nullptr, progress,
                                      tolerance);
}

bool LinkOffsetsToSources(const vdContourGroup& sources, vdContourGroup& result, double distance, bool* unmatched,
                          vdProgress* progress) {
    if (distance == 0.0 || result.IsEmpty() || sources.IsEmpty()) {
        if (unmatched) *unmatched = true;
        return false;
    }
    if (sources.Count() == 1) {
        const vdContour* src = sources.GetHead();
        for (vdContourGroup::Position pos = result.GetHeadPosition(); pos;) {
            vdContour* c = vdContourGroup::GetNext(pos);
            c->SetUuid(src->Uuid());
            c->SetIndex(src->Index());
            if (c->IsClosed()) c->ReorderStartPoint(src->StartPoint2D());
        }
        return true;
    }

    // The sources take part as copies (with their index, which a clone does not
    // keep), so that the caller's contours are left as they are.
    std::vector<std::unique_ptr<vdContour>> copies;
    vdContourGroup nest(false);
    for (vdContourGroup::Position pos = result.GetHeadPosition(); pos;) {
        vdContour* c = vdContourGroup::GetNext(pos);
        c->SetId(kLinkOffsetId);
        nest.AddTail(c);
    }
    for (vdContourGroup::Position pos = sources.GetHeadPosition(); pos;) {
        const vdContour* src = vdContourGroup::GetNext(pos);
        std::unique_ptr<vdContour> copy = src->Clone();
        if (!copy) return false;
        copy->SetIndex(src->Index());
        copy->SetId(kLinkSourceId);
        nest.AddTail(copy.get());
        copies.push_back(std::move(copy));
    }
    const double tol = 10.0 * result.GetHead()->Tolerance();
    vdContourTree tree(&nest, false, false, false, tol, progress);
    if (tree.BuildFailed()) return false;
    vdContourTreeLinker linker(distance > 0.0, kLinkOffsetId, true);
    tree.Walk(linker, true);
    if (unmatched && linker.missedSource) *unmatched = true;
    return true;
}

bool OffsetKeptEveryContour(const vdContourGroup& sources, const vdContourGroup& result, double distance) {
    if (sources.Count() != result.Count() || sources.IsEmpty()) return false;
    // Copies, numbered 0 .. n-1, so that the links name the sources apart.
    std::unique_ptr<vdContourGroup> numbered = sources.Clone(), linked = result.Clone();
    if (!numbered || !linked) return false;
    numbered->NumberContours();
    for (vdContourGroup::Position pos = linked->GetHeadPosition(); pos;) vdContourGroup::GetNext(pos)->SetIndex(-1);
    bool unmatched = false;
    if (!LinkOffsetsToSources(*numbered, *linked, distance, &unmatched, nullptr) || unmatched) return false;
    std::vector<int> uses(static_cast<std::size_t>(numbered->Count()), 0);
    for (vdContourGroup::Position pos = linked->GetHeadPosition(); pos;) {
        const int index = vdContourGroup::GetNext(pos)->Index();
        if (index < 0 || index >= numbered->Count() || ++uses[static_cast<std::size_t>(index)] > 1) return false;
    }
    return true;
}

void TrimOpenOffsets(vdContourGroup& result, double x, bool keepRight, const vdContour& source) {
    if (source.IsClosed() || source.IsEmpty() || x == 0.0 || !result.OwnsContours()) return;
    const double srcTol = source.Tolerance();
    const gePoint2 s = source.StartPoint2D(), e = source.EndPoint2D();
    geVector2 ns = RightNormal(source.GetFirstSpan()->StartVector(true));
    geVector2 ne = RightNormal(source.GetLastSpan()->EndVector(true));
    if (!keepRight) {
        ns = -ns;
        ne = -ne;
    }
    const gePoint2 expectedStart{s.x + x * ns.x, s.y + x * ns.y};
    const gePoint2 expectedEnd{e.x + x * ne.x, e.y + x * ne.y};
    auto dist = [](const gePoint2& a, const gePoint2& b) { return std::hypot(b.x - a.x, b.y - a.y); };
    auto atStart = [&](const gePoint2& p) {
        return dist(p, expectedStart) < 0.5 * std::fabs(x) && std::fabs(dist(p, s) - std::fabs(x)) < srcTol;
    };
    auto atEnd = [&](const gePoint2& p) {
        return dist(p, expectedEnd) < 0.5 * std::fabs(x) && std::fabs(dist(p, e) - std::fabs(x)) < srcTol;
    };
    // An arc about one of the source's ends is an end cap.
    auto isCap = [&](const vdSpan* span) {
        const auto* arc = dynamic_cast<const vdArcSpan*>(span);
        if (!arc) return false;
        gePoint3 centre;
        if (arc->RadiusAndCentre(centre) == 0.0) return false;
        return centre.XY().IsCoincident(s, srcTol) || centre.XY().IsCoincident(e, srcTol);
    };

    std::vector<std::unique_ptr<vdContour>> pieces;
    while (vdContour* head = result.RemoveHead()) {
        std::unique_ptr<vdContour> rest(head);
        const utUuid uuid = head->Uuid();
        const int index = head->Index();
        while (rest) {
            // Every piece keeps the identity the offset was given.
            rest->SetUuid(uuid);
            rest->SetIndex(index);
            vdSpan* cap = nullptr;
            for (vdContour::Position pos = rest->GetHeadPosition(); pos && !cap;) {
                vdSpan* span = rest->GetNext(pos);
                if (isCap(span)) cap = span;
            }
            if (!cap) {
                pieces.push_back(std::move(rest));
                break;
            }
            std::unique_ptr<vdContour> after = rest->SplitAtSpan(cap, true);
            if (!rest->IsEmpty()) pieces.push_back(std::move(rest));
            rest = std::move(after);
        }
    }

    std::vector<std::unique_ptr<vdContour>> kept;
    for (auto& piece : pieces) {
        if (piece->IsEmpty() || piece->IsClosed()) continue;
        const gePoint2 ps = piece->StartPoint2D(), pe = piece->EndPoint2D();
        if (!(atStart(ps) || atEnd(ps) || atStart(pe) || atEnd(pe))) continue;
        if (atEnd(ps) || atStart(pe)) piece->Reverse();
        kept.push_back(std::move(piece));
    }
    if (kept.size() > 1) {
        vdContourRejoiner joiner;
        for (auto& piece : kept) joiner.AddContour(std::move(piece));
        // A failed join still hands back every piece, joined or not.
        joiner.Rejoin(srcTol, false, nullptr, false);
        result.AppendGroup(joiner.DetachResult());
    } else {
        for (auto& piece : kept) result.AddTail(std::move(piece));
    }
}

std::unique_ptr<vdContourGroup> OffsetWithOpenVectors(const vdContourGroup& group, double distance, double stepover,
                                                      int passes, bool keepArcs) {
    return OffsetWithOpenVectorsEx(group, distance, stepover, passes, keepArcs, false, nullptr);
}

std::unique_ptr<vdContourGroup> OffsetWithOpenVectorsEx(const vdContourGroup& group, double g, double b, int n,
                                                        bool keepArcs, bool linkToSources, vdProgress* progress) {
    if (group.IsEmpty()) return nullptr;
    vdContourGroup open(false), closed(false);
    for (vdContourGroup::Position pos = group.GetHeadPosition(); pos;) {
        vdContour* c = vdContourGroup::GetNext(pos);
        if (c->IsOpen() || c->IsSinglePoint()) open.AddTail(c);
        else closed.AddTail(c);
    }
    if (open.IsEmpty())
        return OffsetEx(group, g, b, n, keepArcs, linkToSources, nullptr, false, false, nullptr, progress);

    auto result = std::make_unique<vdContourGroup>(true);
    for (vdContourGroup::Position pos = open.GetHeadPosition(); pos;) {
        vdContour* src = vdContourGroup::GetNext(pos);
        vdContourGroup one(false);
        one.AddTail(src);
        std::unique_ptr<vdContourGroup> r =
            OffsetEx(one, std::fabs(g), b, n, keepArcs, linkToSources, nullptr, false, true, nullptr, progress);
        if (!r || r->IsEmpty()) continue;
        TrimOpenOffsets(*r, std::fabs(g), g >= 0.0, *src);
        if (r->Count() == 1 && r->GetHead()->IsOpen() && !r->GetHead()->IsSinglePoint() && !src->IsEmpty()) {
            // The side kept runs the way its source does.
            vdContour* c = r->GetHead();
            const geVector2 nrm = RightNormal(src->GetFirstSpan()->StartVector(true));
            const gePoint2 s = src->StartPoint2D();
            const gePoint2 expected{s.x + g * nrm.x, s.y + g * nrm.y};
            const gePoint2 cs = c->StartPoint2D(), ce = c->EndPoint2D();
            if (std::hypot(ce.x - expected.x, ce.y - expected.y) < std::hypot(cs.x - expected.x, cs.y - expected.y))
                c->Reverse();
        }
        result->AppendGroup(std::move(r));
    }
    if (!closed.IsEmpty()) {
        if (std::unique_ptr<vdContourGroup> r =
                OffsetEx(closed, g, b, n, keepArcs, linkToSources, nullptr, false, false, nullptr, progress))
            result->AppendGroup(std::move(r));
    }
    open.RemoveAll();
    closed.RemoveAll();
    if (result->IsEmpty()) return nullptr;
    return result;
}

bool RemoveLargestContour(vdContourGroup& group) {
    vdContourGroup::Position best = nullptr;
    double bestArea = -1.0;
    for (vdContourGroup::Position pos = group.GetHeadPosition(); pos;) {
        const vdContourGroup::Position at = pos;
        const double a = std::fabs(vdContourGroup::GetNext(pos)->SignedArea());
        if (a > bestArea) {
            bestArea = a;
            best = at;
        }
    }
    if (!best) return false;
    DeleteAt(group, best);
    return true;
}
