Scriptname Refused_Script Hidden
{A script the compiler refuses: its function takes a game object.}

Function Push(Actor target) Global Native
