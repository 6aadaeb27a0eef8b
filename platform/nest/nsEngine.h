#pragma once
// The nesting engine as the program talks to it: open, callbacks, part list,
// parameters, sheets, the nesting order, outlines sent as closed chains of lines,
// and the four result inquiries. The nesting form's adapter (nestConnection)
// calls it; the built-in engine places parts with nsNest (nsNester.h); tests put
// a scripted engine in its place with nsSetEngine.
//
//   nsEngine& e = nsCurrentEngine();
//   e.NOpenNestLib(folder, 1, onMessage); ... e.NStartNestOrder(); e.NAddSheetInfo(...);
//   e.NNestOrder();   // asks for outlines and reports sheets through the callbacks
//   e.NCloseNestLib();
//
// Every call returns non-zero on success. Callbacks run on the caller's thread,
// inside NNestOrder: the part-geometry callback answers with the outline calls
// (NDwgGeomStart ... NDwgGeomEnd), the sheet-result callback with the inquiries.
//
// The built-in engine's meanings (the parameters as the adapter sends them):
// cutter is kept on each side of every outline, so parts keep 2 x cutter +
// clearance apart and the sheet edge keeps border gap + cutter; rotation step,
// mirror, start corner and direction as in nsNester.h; a part's quantity is how
// many copies are placed; a sheet's quantity how many sheets may be opened.
// Identical consecutive sheets are reported once with their number. A progress
// callback of kind 1 comes once per copy (see nsProgressFn); a 0 from it stops the run and
// nothing is reported. Bad input (non-finite sizes, gaps or angles, an empty
// sheet) is refused before placing starts: a message of code 3 and a 0 from
// NNestOrder.
//
// One engine at a time, on one thread.

class nsEngine {
public:
    using MessageFn = int (*)(int, int code, int, const char* text);
    using ProgressFn = int (*)(int kind, const char* text);
    using GeometryFn = int (*)(const char* name, int);
    using SheetResultFn = int (*)(int sheets);
    using OrderResultFn = int (*)();

    virtual ~nsEngine();

    virtual int NOpenNestLib(const char* tempFolder, int mode, MessageFn message) = 0;
    virtual int NCloseNestLib() = 0;

    virtual int NStartSettingCallBacks() = 0;
    virtual int NSetProgressFunctionCB(ProgressFn fn) = 0;
    virtual int NSetNewPartGeomHandleCB(GeometryFn fn) = 0;
    virtual int NSetNewSheetGeomHandleCB(GeometryFn fn) = 0;
    virtual int NSetNestedSheetResultCB(SheetResultFn fn) = 0;
    virtual int NSetNestedOrderResultCB(OrderResultFn fn) = 0;
    virtual int NEndSettingCallBacks() = 0;

    virtual int NStartNewPartList() = 0;
    virtual int NAddPartInfo(const char* name, int quantity, int maxQuantity, int flag, double width, double height,
                             double rotationStep, char code, int thirdCode, int secondCode, int zero,
                             int mirrorAllowed) = 0;
    virtual int NEndNewPartList() = 0;

    virtual int NStartSetParams() = 0;
    virtual int NSetResolution(double resolution) = 0;
    virtual int NSetPartDistType(int type) = 0;
    virtual int NSetCutterDiameter(double cutter) = 0;
    virtual int NSetClearance(double clearance) = 0;
    virtual int NSetFitPartInPart(int partInPart, int second) = 0;
    virtual int NEndSetParam() = 0;

    virtual int NStartNestOrder() = 0;
    virtual int NAddSheetInfo(const char* name, int quantity, int one, int rectangular, double width, double height,
                              int zero, double r0, double r1, double r2, double r3, int startCorner, char direction,
                              char code, int one2, double borderGap, int zero2, int zero3) = 0;
    virtual int NNestOrder() = 0;

    virtual int NDwgGeomStart() = 0;
    virtual int NDwgProfsStart(int zero) = 0;
    virtual int NDwgClosedProfStart(int minusOne) = 0;
    virtual int NDwgAddLine(double x1, double y1, double x2, double y2) = 0;
    virtual int NDwgClosedProfEnd() = 0;
    virtual int NDwgProfsEnd() = 0;
    virtual int NDwgGeomEnd() = 0;

    // values[5]
    virtual int NInqNestedParameters(double* values) = 0;
    // name[128]; values[11], the seventh the number of part types on the sheet
    virtual int NInqNestedSheet(char* name, double* values) = 0;
    // part type from 1: name[128] and the number of its instances on the sheet
    virtual int NInqNestedPartType(int partType, char* name, int* instances) = 0;
    // from 1: seven doubles (third and fourth the translation, seventh the angle in
    // degrees) and two ints (the first non-zero when mirrored)
    virtual int NInqNestedInstance(int partType, int instance, double* values, int* flags) = 0;
};

// The engine in use: the one set by nsSetEngine, else the built-in engine.
nsEngine& nsCurrentEngine();
// Puts an engine in place of the built-in one (null: back to the built-in one).
// The caller keeps ownership.
void nsSetEngine(nsEngine* engine);
