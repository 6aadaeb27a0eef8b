+ Writes RS-274 G-code for a rotary axis: the job's X values are wrapped round
+ the cylinder and written as the angle A in degrees (X / (pi x diameter) x 360);
+ Y runs along the cylinder and Z is measured from the rotation axis as the save
+ form's rotary settings place it. Arcs are written as straight moves.
+ Comments are in round brackets, so round brackets in names become square ones.

POST_NAME = "RS-274 G-code, rotary A wraps X, mm (*.ngc)"
FILE_EXTENSION = "ngc"
UNITS = MM
ROTARY_WRAP_X = YES

SUBSTITUTE = "([91])[93]"
LINE_ENDING = "[10]"

VAR LINE_NUMBER = [N|A|N|1.0]
VAR SPINDLE_SPEED = [S|A|S|1.0]
VAR FEED_RATE = [F|C|F|1.1]
VAR X_POSITION = [X|A|A|1.4]
VAR Y_POSITION = [Y|A|Y|1.4]
VAR Z_POSITION = [Z|A|Z|1.4]
VAR X_HOME_POSITION = [XH|A|A|1.4]
VAR Y_HOME_POSITION = [YH|A|Y|1.4]
VAR Z_HOME_POSITION = [ZH|A|Z|1.4]
VAR SAFE_Z_HEIGHT = [SAFEZ|A|Z|1.4]

BEGIN HEADER
"([TP_FILENAME])"
"(Written by: [POST_NAME] on [DATE] at [TIME])"
"(Wrapped on a cylinder of diameter [WRAP_DIA])"
"(Tool [T]: [TOOLNAME])"
"G17 G21 G90 G94 G40 G49"
"G0 [SAFEZ]"
"T[T] M6"
"G0 [XH] [YH]"
"[S] M3"

BEGIN TOOLCHANGE
"M5"
"G0 [SAFEZ]"
"(Tool [T]: [TOOLNAME])"
"T[T] M6"
"[S] M3"

BEGIN RAPID_MOVE
"G0 [X] [Y] [Z]"

BEGIN FIRST_FEED_MOVE
"G1 [X] [Y] [Z] [F]"

BEGIN FEED_MOVE
"G1 [X] [Y] [Z] [F]"

BEGIN PLUNGE_MOVE
"G1 [X] [Y] [Z] [F]"

BEGIN FOOTER
"G0 [SAFEZ]"
"M5"
"G0 [XH] [YH]"
"M30"
