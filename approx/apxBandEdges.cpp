// The band edges of joint mode: for one side at signed distance d, the offset of
// the input at |d| where it exists, cut back along the curve diagram where two
// stretches of input come closer than |d| (the region walk), and closed around
// curves whose offset on that side vanishes or merges with a neighbour's (the end
// search). All searches use explicit stacks: a diagram has ~100,000 nodes.
#include <cmath>
#include <vector>

#include "apxJointRoute.h"

namespace apx {

using vw::Check;
using vw::VEdge;
using vw::VNode;
using vw::VSite;

namespace {

// Tolerance on a node's clearance against the offset distance: a node counts as beyond the band
// only when it exceeds D_ by more than this, so one at D_ + 5e-11 is still treated as within
// reach.
constexpr double kClearanceSlack = 1e-10;

}  // namespace

// The state of one side while it is built.
class BandSideBuilder {
public:
    // The sign of d selects the side of the input (positive is left) and D_ is the distance
    // compared with clearances. The side argument only chooses where limit points are stored.
    BandSideBuilder(vrVoronoiEngine& engine, vw::BandLists& lists, AObject& object, double d, int side)
        : e_(engine), lists_(lists), object_(object), d_(d), D_(std::fabs(d)), side_(side) {}

    // Runs once per builder: visit_, stamp_ and elements_ belong to one side and are filled from
    // empty.
    void Build();

private:
    double Clearance(int n) const { return VNode(e_, n).Clearance(); }
    bool OnInput(int n) const { return VNode(e_, n).InputPoint() >= 0; }
    // Steps across edge f: given one end node n, yields the other.
    int Other(int f, int n) const { return VEdge(e_, f).OtherNode(VNode(e_, n)).getIdx(); }
    // Turns around node n from edge f to the neighbouring edge at that node. Repeating it with the
    // same ccw visits the node's edges and comes back to f, which the loops below use as their
    // stop.
    int Next(int f, int n, bool ccw) const { return VEdge(e_, f).Next(VNode(e_, n), ccw).Index(); }
    int CurveOf(int idx, int kind) const { return VSite(e_, idx, kind).getCurveID(); }
    // An edge that separates curve k from anything else (another curve or the frame).
    bool Separates(int f, int k) const;
    void MarkEdgeWithPiece(int f);
    // Answers whether the claimed region was reached. Over an edge e >= 0 the caller must add the
    // piece for e itself, since the walk only closes the edges it descends through.
    bool RegionWalk(int e, int n);
    void EndSearch(Curve& curve);
    void OffsetPieces();

    vrVoronoiEngine& e_;
    vw::BandLists& lists_;
    AObject& object_;
    double d_, D_;
    int side_;  // which band point list is selected: 1 for the m_dl side
    std::vector<vrOffsetElement> elements_;  // all offset elements, world positions
    // Per node, the stamp of the last search that saw it. Raising stamp_ forgets all earlier
    // visits without clearing the array.
    std::vector<unsigned> visit_;
    unsigned stamp_ = 0;
};

bool BandSideBuilder::Separates(int f, int k) const {
    const VEdge edge(e_, f);
    // An edge with no site on one side is rejected first, as there is no curve to ask for there.
    if (edge.LeftIndex() < 0 || edge.RightIndex() < 0) return false;
    const bool l = edge.Left().getCurveID() == k, r = edge.Right().getCurveID() == k;
    // Exactly one side must belong to k. An edge between two sites of k, or between two other
    // curves, does not separate it.
    return l != r;
}

// Turns a whole diagram edge into a band piece. The edge mark keeps the region walk from adding
// the same edge again, so callers test it first.
void BandSideBuilder::MarkEdgeWithPiece(int f) {
    lists_.AddEdgePiece(e_, f);
    lists_.edgeMark[f] = 1;
    const VEdge edge(e_, f);
    lists_.AddMarkedNode(1, edge.n1().getIdx());
    lists_.AddMarkedNode(1, edge.n2().getIdx());
}

// Turns each offset element into a piece, marks the diagram nodes on the far side of the offset
// and seeds the region walks with the near ones. The engine works in scaled coordinates, so the
// distance goes in multiplied by scale_factor and points come back through WorldX and WorldY.
void BandSideBuilder::OffsetPieces() {
    const double scale = e_.scale_factor;
    Check(scale > 0.0, "scale_factor > 0.0");
    // The engine holds the curves until FreeOffsets (at the end of Build).
    const std::vector<vrOffsetCurve>& curves = e_.ComputeOffsets(D_ * scale, d_ > 0.0);
    // One piece per element, besides the few along diagram edges added later.
    std::size_t total = 0;
    for (const vrOffsetCurve& oc : curves) total += oc.size();
    elements_.reserve(elements_.size() + total);
    lists_.pieces.reserve(lists_.pieces.size() + total);
    for (const vrOffsetCurve& oc : curves) {
        const std::size_t count = oc.size();
        for (std::size_t i = 0; i < count; ++i) {
            const vrOffsetElement& el = oc[i];
            // An element stores only its start, so its end is the next one's start. The modulo
            // closes the loop: of three elements, the one at i = 2 ends where element 0 starts.
            const vrOffsetElement& nx = oc[(i + 1) % count];
            const Vec2 p{e_.WorldX(el.x), e_.WorldY(el.y)}, q{e_.WorldX(nx.x), e_.WorldY(nx.y)};
            // Taken before the push, so it is this element's index in elements_; the node entries
            // carry it to let Build find the element's edge and start again.
            const int id = static_cast<int>(elements_.size());
            vrOffsetElement w = el;
            w.x = p.x;
            w.y = p.y;
            elements_.push_back(w);

            const VEdge edge(e_, el.edge);
            const VNode a = edge.n1(), b = edge.n2();
            // The end with less clearance is the near one. On a tie b is taken as inner and a as
            // outer.
            const bool aInner = a.Clearance() < b.Clearance();
            const VNode inner = aInner ? a : b, outer = aInner ? b : a;
            lists_.nodeMark[outer.getIdx()] = 1;
            // A near node that is an input point starts no walk: the edge has run down to the
            // input itself.
            if (inner.InputPoint() < 0) {
                lists_.nodes[0].push_back({inner.getIdx(), id});
                lists_.nodes[1].push_back({inner.getIdx(), id});
            }
            vw::BandPiece piece;
            piece.start = p;
            piece.end = q;
            piece.offset = true;
            if (el.kind == vrPNT) {
                const VSite s(e_, el.site, vrPNT);
                Check(s.getCurveID() > 0, "VSite(offelem->site, PNT).getCurveID() > 0");
                piece.refA = s.getCurveID();
                // Round a point site the piece is an arc about that point, unless its ends are
                // within 1e-9 of each other (squared, 1e-18); then it keeps the default kind, so
                // no arc is made from coinciding ends.
                if (Dist2(p, q) > 1e-18) {
                    piece.kind = 1;
                    piece.centre = s.Position();
                    piece.ccw = false;
                }
            } else {
                const VSite s(e_, el.site, vrSEG);
                Check(s.getCurveID() > 0, "VSite(offelem->site, SEG).getCurveID() > 0");
                piece.refA = s.getCurveID();
            }
            lists_.pieces.push_back(piece);
        }
    }
}

// Whether the diagram around node n (entered over edge e, -1 for none) touches the
// region already claimed by the band; adds the pieces along edges where it does.
bool BandSideBuilder::RegionWalk(int e0, int n0) {
    // One node being searched: f is the next edge to try and e the edge it was entered over. The
    // turn starts just after e and stops on reaching it, so the walk does not go back. A root
    // without e stops at first instead, and needs any because f equals first before anything is
    // tried. closing is false for the root, whose edge is left to the caller.
    struct Frame {
        int n, e, first, f;
        bool result, closing, any;
    };
    ++stamp_;
    std::vector<Frame> stack;
    // Enters (e, n): either answers at once or pushes a frame.
    const auto enter = [&](int e, int n, bool closing, bool& answered) -> bool {
        answered = true;
        int first;
        if (e == -1) {
            first = VNode(e_, n).Edge();
            if (first < 0) return false;
        } else {
            // Input points end the walk without a hit, so it cannot pass through the curve to its
            // other side.
            if (OnInput(n)) return false;
            first = Next(e, n, vw::kFirstDirection);
        }
        bool result = false;
        if (lists_.nodeMark[n]) {
            result = true;
            // A marked node reached over an edge settles the answer. A marked root without an edge
            // goes on, because its neighbours still have to be searched for edges to close.
            if (e != -1) return true;
        }
        // Beyond the offset distance the region is reached. With D_ = 2, a node of clearance 2.5
        // answers true, while one of 1.5 is searched further.
        if (Clearance(n) - kClearanceSlack > D_) return true;
        if (visit_[n] == stamp_) return result;  // already searched in this walk
        visit_[n] = stamp_;
        answered = false;
        stack.push_back({n, e, first, first, result, closing, false});
        return false;
    };
    bool answered = false;
    bool top = enter(e0, n0, false, answered);
    if (answered) return top;
    bool last = false;
    while (!stack.empty()) {
        Frame& fr = stack.back();
        const bool done = fr.e != -1 ? fr.f == fr.e : (fr.any && fr.f == fr.first);
        if (done) {
            // Runs once all edges of the node are done, so the answer of its whole subtree is
            // known. As the result passes up to the parent, every edge on the path from the root
            // to the hit gets its piece in turn.
            if (fr.result && fr.closing && fr.e != -1 && !lists_.edgeMark[fr.e]) MarkEdgeWithPiece(fr.e);
            last = fr.result;
            stack.pop_back();
            if (!stack.empty()) stack.back().result = stack.back().result || last;
            continue;
        }
        const int f = fr.f, n = fr.n;
        fr.any = true;
        // Advanced before enter is called: its push may reallocate the stack and leave fr
        // dangling, so the frame must already hold its next edge, and fr is not used after the
        // call.
        fr.f = Next(f, n, vw::kFirstDirection);
        const int m = Other(f, n);
        const bool mMarked = lists_.nodeMark[m] != 0, fMarked = lists_.edgeMark[f] != 0;
        // Descends unless m is a claimed node within D_ whose edge is still unused. That remaining
        // case needs no search: the edge joins two parts of the band and is closed at once.
        if (!mMarked || fMarked || Clearance(m) >= D_) {
            bool childAnswered = false;
            const bool r = enter(f, m, true, childAnswered);
            if (childAnswered) stack.back().result = stack.back().result || r;
        } else {
            MarkEdgeWithPiece(f);
            fr.result = true;
        }
    }
    return last;
}

// Handles a curve whose offset on this side may be missing. It starts from one segment of the
// curve, finds the diagram edge leaving on the right side, then seeds either the roomiest node of
// an enclosed region or a closed ring of edges around the curve. Build must have set voronoiRef[0]
// before.
void BandSideBuilder::EndSearch(Curve& curve) {
    const int k = curve.jointValue;
    const int seg = curve.voronoiRef[0];
    if (seg < 0) return;
    const VSite s(e_, seg, vrSEG);
    const int c = s.start().Index();
    const Vec2 a = s.start().Position(), b = s.end().Position();
    const bool left = d_ > 0.0;

    // The edge of the segment's region that leaves its start point on this side.
    int start = -1, from = -1;
    {
        const int r0 = s.RegionEdge();
        Check(e_.InEdgesList(r0), "InEdgesList(m_edge)");
        int cur = r0, at = VEdge(e_, r0).n2().getIdx();
        // Both the index and the kind must match, since point and segment sites are numbered
        // separately.
        const auto hasSite = [&](int f) {
            const VEdge g(e_, f);
            return (g.LeftIndex() == seg && e_.Edges()[f].ltype == vrSEG) ||
                   (g.RightIndex() == seg && e_.Edges()[f].rtype == vrSEG);
        };
        // The guard bounds the walk by the number of edges, so an inconsistent diagram cannot loop
        // forever.
        for (std::size_t guard = 0; guard <= e_.Edges().size(); ++guard) {
            const VEdge g(e_, cur);
            const VNode n1 = g.n1(), n2 = g.n2();
            const bool on1 = n1.InputPoint() == c, on2 = n2.InputPoint() == c;
            // Exactly one end on the start point means the edge leaves it.
            if (on1 != on2) {
                const VNode off = on1 ? n2 : n1;
                // The sign tells the side: for a = (0,0), b = (1,0) and a far node at (0,1) it is
                // 1, hence left. Zero counts as right.
                const double side = Cross(b - a, off.Position() - a);
                if ((side > 0.0) == left) {
                    start = cur;
                    from = off.getIdx();
                    break;
                }
            }
            // The region's next edge may lie in either turning direction at this node, so the
            // other one is tried when the first does not border the segment.
            int nx = Next(cur, at, true);
            if (!hasSite(nx)) nx = Next(cur, at, false);
            if (!hasSite(nx) || nx == r0) break;
            at = Other(nx, at);
            cur = nx;
        }
    }
    if (start < 0) return;

    // Depth-first through nodes on no input point: the first edge that separates
    // this curve from something else, and the node of largest clearance.
    ++stamp_;
    std::vector<int> stack{from};
    visit_[from] = stamp_;
    // If the leaving edge already separates the curve, the search below is skipped.
    int separating = Separates(start, k) ? start : -1;
    int best = from;
    while (!stack.empty() && separating < 0) {
        const int n = stack.back();
        stack.pop_back();
        if (Clearance(n) > Clearance(best)) best = n;
        const int first = VNode(e_, n).Edge();
        if (first < 0) continue;
        int f = first;
        do {
            if (Separates(f, k)) {
                separating = f;
                break;
            }
            const int m = Other(f, n);
            // Stamping on push keeps a node from being stacked twice. Input points are not
            // entered, which holds the search to this side of the curve.
            if (visit_[m] != stamp_ && !OnInput(m) && !VEdge(e_, f).Deleted()) {
                visit_[m] = stamp_;
                stack.push_back(m);
            }
            f = Next(f, n, true);
        } while (f != first);
    }

    if (separating < 0) {
        // Without a separating edge the region is enclosed by the curve. If even its roomiest node
        // is within reach, say clearance 1.5 for D_ = 2, no offset fits there and that node stands
        // in as the limit point. At clearance 3 nothing is needed.
        if (Clearance(best) - kClearanceSlack < D_ && !lists_.nodeMark[best]) {
            // Element -1 makes Build start the walk from the node alone, with no entering edge.
            lists_.nodes[0].push_back({best, -1});
            lists_.AddMarkedNode(1, best);
            const Vec2 p = VNode(e_, best).Position();
            lists_.points[side_].push_back({p, k});
            (side_ == 1 ? curve.leftLimit : curve.rightLimit) = p;
        }
        return;
    }
    const VEdge sep(e_, separating);
    if (lists_.nodeMark[sep.n1().getIdx()]) return;
    // Follow the separating edges while they stay inside the band's reach.
    const bool dir = left ? vw::kSecondDirection : vw::kFirstDirection;
    // Nodes are held back here until the ring is known to close, since each early return below
    // must leave the lists untouched.
    std::vector<int> collected;
    int cur = separating, at = sep.n1().getIdx();
    const int firstNode = at;
    for (std::size_t guard = 0; guard <= e_.Edges().size(); ++guard) {
        if (Clearance(at) >= D_ || lists_.nodeMark[at]) return;  // open: dropped
        collected.push_back(at);
        const int next = Other(cur, at);
        if (Clearance(next) >= D_ || lists_.nodeMark[next]) return;
        collected.push_back(next);
        at = next;
        // Turns around the node to the next edge that separates k. Coming back to cur means there
        // is none, and the ring is given up.
        int f = Next(cur, at, dir);
        while (f != cur && !Separates(f, k)) f = Next(f, at, dir);
        if (f == cur) return;
        cur = f;
        // Only a ring that returns to its start is seeded: all its nodes then lie closer than D_,
        // so the band closes around the curve along it.
        if (cur == separating || at == firstNode) {
            for (int x : collected)
                if (!lists_.nodeMark[x]) {
                    lists_.nodes[0].push_back({x, -1});
                    lists_.AddMarkedNode(1, x);
                }
            return;
        }
    }
}

// The order matters: marks are reset first, then the offsets set marks and seeds, then the end
// search adds seeds while testing those marks, and only then do the walks run. The engine's
// offsets are freed last.
void BandSideBuilder::Build() {
    lists_.ResetMarks(e_.Nodes().size(), e_.Edges().size());
    visit_.assign(e_.Nodes().size(), 0);
    OffsetPieces();
    for (int i = 0; i < static_cast<int>(e_.Segments().size()); ++i) {
        if (e_.Segments()[i].dropped) continue;
        const VSite s(e_, i, vrSEG);
        const int k = s.getCurveID();
        // Curve ids count from 1, so id k is curves[k - 1].
        Check(k - 1 > -1 && k <= static_cast<int>(object_.curves.size()), "s.getCurveID() - 1 > -1");
        // Later segments overwrite earlier ones. Which segment is kept does not matter, as the end
        // search needs just one of the curve.
        object_.curves[k - 1]->voronoiRef[0] = i;
    }
    for (auto& c : object_.curves) EndSearch(*c);
    for (std::size_t j = 0; j < lists_.nodes[0].size(); ++j) {
        const auto entry = lists_.nodes[0][j];
        const int e = entry.element >= 0 ? elements_[entry.element].edge : -1;
        // Nothing is left to add when the walk missed the region, when it had no entering edge, or
        // when that edge already has a piece.
        if (!RegionWalk(e, entry.node) || e == -1 || lists_.edgeMark[e]) continue;
        lists_.edgeMark[e] = 1;
        const VEdge edge(e_, e);
        vw::BandPiece piece;
        // Only the stretch from the near node to the point where the offset starts on this edge is
        // used, not the whole edge as in MarkEdgeWithPiece.
        piece.start = VNode(e_, entry.node).Position();
        piece.end = {elements_[entry.element].x, elements_[entry.element].y};
        piece.refA = edge.LeftIndex() < 0 ? -1 : edge.Left().getCurveID();
        piece.refB = edge.RightIndex() < 0 ? -1 : edge.Right().getCurveID();
        lists_.pieces.push_back(piece);
        // Marking the node lets the walks of later entries stop here with a hit.
        if (!lists_.nodeMark[entry.node]) {
            lists_.nodes[1].push_back({entry.node, -1});
            lists_.nodeMark[entry.node] = 1;
        }
    }
    lists_.nodes[0].clear();
    lists_.nodes[1].clear();
    lists_.nodeMark.clear();
    lists_.edgeMark.clear();
    e_.FreeOffsets();
}

// Builds both sides into one piece list, side 1 first, so side1Last splits it: with five pieces
// from side 1 it is 4 and side 0 starts at index 5. It stays -1 if side 1 gives none.
bool JointRoute::BuildBandEdges() {
    lists_.pieces.clear();
    lists_.side1Last = -1;
    for (int side : {1, 0}) {
        const double d = side == 1 ? object_.m_dl : object_.m_dr;
        if (d == 0.0) {
            // At distance zero the band edge is the input itself, so each segment in use becomes a
            // piece and the diagram is not walked.
            for (int i = 0; i < static_cast<int>(engine_.Segments().size()); ++i) {
                if (engine_.Segments()[i].dropped) continue;
                const VSite s(engine_, i, vrSEG);
                vw::BandPiece p;
                p.start = s.start().Position();
                p.end = s.end().Position();
                p.refA = s.getCurveID();
                lists_.pieces.push_back(p);
            }
        } else {
            BandSideBuilder(engine_, lists_, object_, d, side).Build();
        }
        if (side == 1) lists_.side1Last = static_cast<int>(lists_.pieces.size()) - 1;
    }
    return true;
}

}  // namespace apx
