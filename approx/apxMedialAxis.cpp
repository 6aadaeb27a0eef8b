#include "apxMedialAxis.h"

#include <vector>

#include "vroniwrapper/vwAdapter.h"

namespace apx {

namespace {

using vw::VEdge;
using vw::VNode;
using vw::VSite;

constexpr double kSin4Deg = 0.06981317007977318;

bool HasBothSites(const VEdge& e) { return e.LeftIndex() >= 0 && e.RightIndex() >= 0; }

bool IsAxisEdge(const VEdge& e) { return HasBothSites(e) && e.Left().Side() != e.Right().Side(); }

bool IsFrameSite(const vrVoronoiEngine& engine, const VSite& s) {
    return s.Kind() == vrPNT && engine.IsFramePoint(s.Index());
}

// An edge the walk cannot use: deleted, a site missing, or a frame point as a site.
bool IsUnusable(const vrVoronoiEngine& engine, const VEdge& e) {
    return e.Deleted() || !HasBothSites(e) || IsFrameSite(engine, e.Left()) || IsFrameSite(engine, e.Right());
}

// Appends the segment sites of one side met around an axis node: the site beside
// the edge walked in, then, through the edges hanging off the node on that side
// (a tree that ends at input points), every further site in order. Depth-first
// with an explicit stack, since the trees can be deep.
class BoundaryCollector {
public:
    BoundaryCollector(Curve& curve, const vrVoronoiEngine& engine, bool side)
        : curve_(curve), engine_(engine), side_(side), last_(engine, -1, vrSEG),
          // clockwise sweeps the walk's left (side 1), counter-clockwise its right
          dir_(side ? vw::kSecondDirection : vw::kFirstDirection) {}

    void Collect(const VNode& n, const VEdge& e) {
        std::vector<Frame>& stack = stack_;  // kept from node to node: no allocation per node
        stack.clear();
        Enter(stack, n, e);
        // Every edge is entered at most from each of its two ends.
        long budget = 2 * static_cast<long>(engine_.Edges().size()) + 8;
        while (!stack.empty()) {
            vw::Check(--budget > 0, "the boundary walk ends");
            Frame& top = stack.back();
            const VEdge f(engine_, top.f);
            if (f.Index() == top.e || IsAxisEdge(f)) {
                stack.pop_back();
                continue;
            }
            const VNode node(engine_, top.n);
            top.f = f.Next(node, dir_).Index();
            Enter(stack, f.OtherNode(node), f);
        }
    }

private:
    struct Frame {
        int n, e, f;
    };

    void Enter(std::vector<Frame>& stack, const VNode& n, const VEdge& e) {
        if (IsUnusable(engine_, e)) return;
        const VSite s = ((n.getIdx() == e.n2().getIdx()) == side_) ? e.Left() : e.Right();
        if (!(s == last_)) {
            if (s.Kind() == vrSEG && e.Length2() > 1e-24) {
                BoundarySite b;
                b.vertex = curve_.First();
                b.start = s.start().Position();
                b.end = s.end().Position();
                b.kind = SiteKind::Segment;
                (side_ ? curve_.leftBoundary : curve_.rightBoundary).Append(std::move(b));
            }
            last_ = s;
        }
        if (n.InputPoint() < 0) stack.push_back({n.getIdx(), e.Index(), e.Next(n, dir_).Index()});
    }

    Curve& curve_;
    const vrVoronoiEngine& engine_;
    bool side_;
    VSite last_;
    bool dir_;
    std::vector<Frame> stack_;
};

// The next axis edge around n after e in the first direction (e itself when it is
// the only one).
VEdge NextAxisEdge(const vrVoronoiEngine& engine, const VEdge& e, const VNode& n) {
    VEdge f = e.Next(n, vw::kFirstDirection);
    for (std::size_t guard = 0; !IsAxisEdge(f); ++guard) {
        vw::Check(guard <= engine.Edges().size(), "an axis edge at the node");
        if (f.Index() == e.Index()) break;
        f = f.Next(n, vw::kFirstDirection);
    }
    return f;
}

BreakPoint AxisBreakPoint(Vec2 pos, Boundary::Node* left, Boundary::Node* right) {
    BreakPoint b;
    b.pos = pos;
    b.left = left;
    b.right = right;
    return b;
}

}  // namespace

void BuildMedialAxis(Curve& curve, const vrVoronoiEngine& engine) {
    const int start = curve.voronoiRef[1];
    if (!engine.InEdgesList(start)) return;
    const VEdge m(engine, start);
    if (!IsAxisEdge(m)) return;

    VNode n = curve.voronoiFlag[0] ? m.n1() : m.n2();
    VEdge e1 = NextAxisEdge(engine, m, n);
    for (std::size_t guard = 0; e1.Length2() < 1e-20; ++guard) {
        vw::Check(guard <= engine.Edges().size(), "a proper axis edge");
        n = e1.OtherNode(n);
        e1 = NextAxisEdge(engine, e1, n);
    }

    curve.leftBoundary.Clear();
    curve.rightBoundary.Clear();
    curve.m_anodes = std::make_unique<BreakPointList>();
    BoundaryCollector left(curve, engine, true), right(curve, engine, false);
    const VNode end = e1.OtherNode(n);
    VNode cur = n;
    VEdge e = e1;
    std::size_t steps = 0;
    do {
        left.Collect(cur, e);
        right.Collect(cur, e);
        const VEdge next = NextAxisEdge(engine, e, cur);
        if (cur.Clearance() < 1e-12 || IsUnusable(engine, next) || ++steps > engine.Nodes().size()) {
            curve.m_anodes.reset();
            return;
        }
        curve.m_anodes->Append(
            AxisBreakPoint(cur.Position(), curve.leftBoundary.Last(), curve.rightBoundary.Last()));
        cur = next.OtherNode(cur);
        e = next;
    } while (!(cur == end));
    left.Collect(cur, e);
    right.Collect(cur, e);
    curve.m_anodes->Append(AxisBreakPoint(end.Position(), curve.leftBoundary.First(), curve.rightBoundary.First()));
    CleanAxisBreakPoints(*curve.m_anodes);
}

void CleanAxisBreakPoints(BreakPointList& list) {
    using Node = BreakPointList::Node;
    const auto prevOf = [&](Node* x) { return list.IsHead(x->prev) ? list.Last() : x->prev; };
    const auto nextOf = [&](Node* x) { return list.IsHead(x->next) ? list.First() : x->next; };
    Node* x = list.First();
    while (!list.IsHead(x) && list.Size() >= 3) {
        const Vec2 p = prevOf(x)->value.pos, c = x->value.pos, q = nextOf(x)->value.pos;
        const Vec2 u = Unit(c - p), w = Unit(q - c);
        const bool reversal = std::fabs(Cross(u, w)) < kSin4Deg && Dot(u, w) < 0.0;
        if (Dist2(p, c) < 1e-16 || reversal || Dist2(c, q) < 1e-16) {
            const bool wasFirst = x == list.First();
            Node* back = prevOf(x);
            list.Erase(x);
            x = wasFirst ? list.First() : back;
        } else {
            x = list.Next(x);
        }
    }
    // Each point's outgoing direction is the next one's incoming direction.
    if (list.Empty()) return;
    Vec2 in = Unit(list.First()->value.pos - list.Last()->value.pos);
    for (Node* y = list.First(); !list.IsHead(y); y = list.Next(y)) {
        const Vec2 out = Unit(nextOf(y)->value.pos - y->value.pos);
        y->value.tangent = Unit(in + out);
        in = out;
    }
}

}  // namespace apx
