+ Writes G-code for GRBL 1.1 controllers, in millimetres.
+ GRBL 1.1 has no automatic tool change (no M6): a tool change lifts to safe Z,
+ stops the spindle and pauses with M0 under a comment naming the next tool;
+ the cycle resumes when the operator has changed the tool.
+ Comments are in round brackets, so round brackets in names become square ones.

POST_NAME = "GRBL 1.1 G-code, mm (*.gcode)"
FILE_EXTENSION = "gcode"
UNITS = MM

SUBSTITUTE = "([91])[93]"
LINE_ENDING = "[10]"

VAR SPINDLE_SPEED = [S|A|S|1.0]
VAR FEED_RATE = [F|C|F|1.1]
VAR X_POSITION = [X|A|X|1.3]
VAR Y_POSITION = [Y|A|Y|1.3]
VAR Z_POSITION = [Z|A|Z|1.3]
VAR X_HOME_POSITION = [XH|A|X|1.3]
VAR Y_HOME_POSITION = [YH|A|Y|1.3]
VAR Z_HOME_POSITION = [ZH|A|Z|1.3]
VAR SAFE_Z_HEIGHT = [SAFEZ|A|Z|1.3]
VAR ARC_CENTRE_I_INC_POSITION = [I|A|I|1.3]
VAR ARC_CENTRE_J_INC_POSITION = [J|A|J|1.3]

BEGIN HEADER
"([TP_FILENAME])"
"(Tool [T]: [TOOLNAME])"
"G17 G21 G90 G94"
"G0 [SAFEZ]"
"G0 [XH] [YH]"
"[S] M3"

BEGIN TOOLCHANGE
"G0 [SAFEZ]"
"M5"
"(Change to tool [T]: [TOOLNAME])"
"M0"
"[S] M3"

BEGIN RAPID_MOVE
"G0 [X] [Y] [Z]"

BEGIN FIRST_FEED_MOVE
"G1 [X] [Y] [Z] [F]"

BEGIN FEED_MOVE
"G1 [X] [Y] [Z] [F]"

BEGIN PLUNGE_MOVE
"G1 [X] [Y] [Z] [F]"

BEGIN CW_ARC_MOVE
"G2 [X] [Y] [Z] [I] [J] [F]"

BEGIN CCW_ARC_MOVE
"G3 [X] [Y] [Z] [I] [J] [F]"

BEGIN FOOTER
"G0 [SAFEZ]"
"M5"
"G0 [XH] [YH]"
"M30"
